/*
 * Turns a written formula into a tree of measured boxes, then draws the tree and spells it out in
 * words. Parse builds from the leaves up, and each builder takes its box's width, ascent and
 * descent from finished children, so Set only walks down, handing every child a left edge and a
 * baseline. Ascent and descent are distances from that baseline, while page coordinates grow
 * downwards. Set appends words in reading order as it draws, and Space places its blank after the
 * last character said, so the order of calls inside Set matters.
 */
#include "window/formula.h"

#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "window/instructions_layout.h"

namespace form {

namespace {

// Exponent size, raise, axis and relation padding derive from this: 17 gives an exponent of 12
// pixels (11.9 rounded), raised by 7, a fraction bar 5 above the baseline and 4.76 on either side
// of "=".
constexpr int kMathPixels = 17;
const QString kDigits = QStringLiteral("0123456789");
const QChar kPi(0x03C0);
const QString kSuperscripts = QStringLiteral("²³");

QFont MathFont(bool italic, int pixels = kMathPixels) { return PageFont(pixels, false, italic); }

// Ink above and below the baseline, in whole pixels as the glyphs are drawn.
void FromInk(const QString& text, const QFont& font, double* ascent, double* descent) {
  // The rectangle is relative to the baseline, so ink above it has a negative top. A sign such as
  // "=" lies wholly above the baseline: its bottom is negative too, and the descent is held at 0.
  const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
  *ascent = std::ceil(-ink.top());
  *descent = std::max(0.0, std::ceil(ink.bottom()));
}

// Separates two words in the page's text without drawing anything: the blank gets a zero-width
// place at the right edge of the last character, or at the origin when there is none yet.
void Space(InstructionsLayout& page) {
  const QRectF last = page.characters.empty() ? QRectF() : page.characters.back();
  page.Say(QStringLiteral(" "), QRectF(last.right(), last.top(), 0, last.height()));
}

}  // namespace

Formula::Formula(const QString& written) : root_(Parse(written)) {}

Formula::Box Formula::Symbol(const QString& text, const QFont& font, double padLeft, double padRight) {
  Box box{.kind = Kind::Symbol, .text = text, .font = font, .padLeft = padLeft, .padRight = padRight};
  // The advance sets the width, but the height comes from the ink, so that fractions and roots
  // close in on the signs themselves and not on the font's full line height.
  box.width = padLeft + QFontMetricsF(font).horizontalAdvance(text) + padRight;
  FromInk(text, font, &box.ascent, &box.descent);
  return box;
}

Formula::Box Formula::Row(std::vector<Box> items) {
  // A single item is passed through unwrapped, so a lone symbol gets no extra level. An empty list
  // gives a row of zero size, which Set draws as nothing.
  if (items.size() == 1) return std::move(items.front());
  Box row{.kind = Kind::Row};
  for (const Box& item : items) {
    row.width += item.width;
    row.ascent = std::max(row.ascent, item.ascent);
    row.descent = std::max(row.descent, item.descent);
  }
  row.parts = std::move(items);
  return row;
}

Formula::Box Formula::Power(Box base, const QString& exponent) {
  Box power{.kind = Kind::Power,
            .text = exponent,
            .font = MathFont(false, static_cast<int>(std::lround(kMathPixels * 0.7))),
            .padLeft = 0.5};
  double expAscent = 0, expDescent = 0;
  FromInk(exponent, power.font, &expAscent, &expDescent);
  power.width = base.width + power.padLeft + QFontMetricsF(power.font).horizontalAdvance(exponent) + 0.5;
  // The exponent counts towards the height only where it rises above the base; a tall base such as
  // a root may already cover it.
  power.ascent = std::max(base.ascent, std::lround(kMathPixels * 0.42) + expAscent);
  power.descent = base.descent;
  power.parts.push_back(std::move(base));
  return power;
}

// The bar lies on the mathematical axis, the numerator and the denominator
// a small gap from it.
constexpr int kFractionGap = 3;
constexpr int kFractionPad = 2;
const int kAxis = static_cast<int>(std::lround(kMathPixels * 0.27));

Formula::Box Formula::Fraction(Box numerator, Box denominator) {
  Box fraction{.kind = Kind::Fraction};
  fraction.width = std::max(numerator.width, denominator.width) + 2 * kFractionPad;
  // Measured outwards from the bar, whose top is 5 above the baseline: the numerator's lowest ink
  // ends 3 above that, at 8. Set repeats these sums, so the two must change together.
  fraction.ascent = kAxis + kFractionGap + numerator.descent + numerator.ascent;
  // The 1 is the bar's own thickness. The denominator's ink starts 5 - 1 - 3 = 1 pixel above the
  // baseline, hence the axis is subtracted.
  fraction.descent = denominator.ascent + kFractionGap - kAxis + 1 + denominator.descent;
  fraction.parts.push_back(std::move(numerator));
  fraction.parts.push_back(std::move(denominator));
  return fraction;
}

constexpr int kRootGap = 3;
constexpr int kRootSign = 10;

Formula::Box Formula::Root(Box body) {
  Box root{.kind = Kind::Root};
  // Ten pixels for the sign, then the body, which Set starts one pixel further in, leaving two
  // under the end of the bar.
  root.width = kRootSign + body.width + 3;
  root.ascent = body.ascent + kRootGap + 1;
  root.descent = body.descent + 1;
  root.parts.push_back(std::move(body));
  return root;
}

Formula::Box Formula::Parse(const QString& written) {
  // The sides of the relations, and the relations between them.
  std::vector<std::vector<Box>> sides(1);
  // One entry per side, in step with sides; barAt counts the items before the slash. In "g =
  // 4π²n²l/t²" the second side has 4, π², n² and l above the bar, so its barAt is 4.
  std::vector<bool> overBar(1, false);
  std::vector<std::size_t> barAt(1, 0);
  std::vector<Box> relations;
  const double relationPad = kMathPixels * 0.28;
  for (qsizetype k = 0; k < written.size();) {
    const QChar ch = written[k];
    std::vector<Box>& side = sides.back();
    if (ch == QLatin1Char(' ')) {
      ++k;
    } else if (ch == QLatin1Char('=')) {
      relations.push_back(Symbol(QStringLiteral("="), MathFont(false), relationPad, relationPad));
      sides.emplace_back();
      overBar.push_back(false);
      barAt.push_back(0);
      ++k;
    } else if (ch == QChar(0x221A) && written.mid(k + 1, 1) == QLatin1String("(")) {
      // Finds the bracket matching the root's own, counting nested ones; the written form must
      // close it. In "√(l/g)" at k = 0 it is at 5, and the three characters "l/g" are parsed
      // alone, so their slash stays inside the root.
      qsizetype close = k + 1;
      for (int depth = 0;; ++close) {
        if (written[close] == QLatin1Char('(')) ++depth;
        if (written[close] == QLatin1Char(')') && --depth == 0) break;
      }
      side.push_back(Root(Parse(written.mid(k + 2, close - k - 2))));
      k = close + 1;
    } else if (ch == QLatin1Char('/')) {
      overBar.back() = true;
      barAt.back() = side.size();
      ++k;
    } else if (kSuperscripts.contains(ch)) {
      // Replaces the last item with its power, so an item must already stand on this side. A root
      // is one item and is raised whole.
      side.back() = Power(std::move(side.back()), ch == kSuperscripts[0] ? QStringLiteral("2") : QStringLiteral("3"));
      ++k;
    } else if (kDigits.contains(ch) || ch == kPi) {
      // A run of digits and π is one number, but for a character that
      // carries an exponent.
      QString run(ch);
      // In "4π²" the π carries the exponent, so the run stops after "4" and π alone is raised; in
      // "2π" both stay in one symbol.
      for (++k; k < written.size() && (kDigits.contains(written[k]) || written[k] == kPi) &&
                !(k + 1 < written.size() && kSuperscripts.contains(written[k + 1]));
           ++k) {
        run += written[k];
      }
      side.push_back(Symbol(run, MathFont(false)));
    } else {
      // Italic letters lean out to the right; a hair of space keeps them clear.
      side.push_back(Symbol(QString(ch), MathFont(true), 0, 1.0));
      ++k;
    }
  }
  std::vector<Box> items;
  for (std::size_t s = 0; s < sides.size(); ++s) {
    // Relation s - 1 stands between sides s - 1 and s, so there is always one relation fewer than
    // sides.
    if (s > 0) items.push_back(std::move(relations[s - 1]));
    std::vector<Box>& side = sides[s];
    if (overBar[s]) {
      std::vector<Box> over(std::make_move_iterator(side.begin()), std::make_move_iterator(side.begin() + barAt[s]));
      std::vector<Box> under(std::make_move_iterator(side.begin() + barAt[s]), std::make_move_iterator(side.end()));
      items.push_back(Fraction(Row(std::move(over)), Row(std::move(under))));
    } else {
      for (Box& item : side) items.push_back(std::move(item));
    }
  }
  return Row(std::move(items));
}

void Formula::Set(double left, double base, InstructionsLayout& page) const { Set(root_, left, base, page); }

void Formula::SaySymbol(const Box& box, double left, double base, InstructionsLayout& page) {
  const QFontMetricsF metrics(box.font);
  const double x = left + box.padLeft;
  const double top = base - box.ascent, height = box.ascent + box.descent;
  if (box.text == QLatin1String("=")) {
    page.Say(QStringLiteral("равно"), QRectF(x, top, metrics.horizontalAdvance(box.text), height));
    return;
  }
  // Digits together, π as a word of its own.
  for (qsizetype k = 0; k < box.text.size();) {
    qsizetype end = k + 1;
    if (box.text[k] != kPi) {
      while (end < box.text.size() && box.text[end] != kPi) ++end;
    }
    // Both edges are measured from the start of the symbol, so each piece lies where the whole
    // text is drawn. For "2π" the pieces are "2" and "пи", the latter over the π.
    const double from = x + metrics.horizontalAdvance(box.text.left(k));
    const double to = x + metrics.horizontalAdvance(box.text.left(end));
    if (k > 0) Space(page);
    const QString piece = box.text.mid(k, end - k);
    page.Say(piece == QString(kPi) ? QStringLiteral("пи") : piece, QRectF(from, top, to - from, height));
    k = end;
  }
}

void Formula::Set(const Box& box, double left, double base, InstructionsLayout& page) {
  switch (box.kind) {
    case Kind::Symbol:
      page.runs.push_back({QPointF(left + box.padLeft, base), box.font, box.text});
      SaySymbol(box, left, base, page);
      return;
    case Kind::Row:
      for (const Box& item : box.parts) {
        // Compared by address, since two items may look alike; only the first goes without a blank
        // before it.
        if (&item != &box.parts.front()) Space(page);
        Set(item, left, base, page);
        left += item.width;
      }
      return;
    case Kind::Power: {
      const Box& of = box.parts.front();
      Set(of, left, base, page);
      // The same raise as in Power, which reserved the height for it.
      const QPointF at(left + of.width + box.padLeft, base - std::lround(kMathPixels * 0.42));
      page.runs.push_back({at, box.font, box.text});
      Space(page);
      // The spoken word covers the exponent's column from the top of the box down to the baseline.
      const QRectF sign(at.x(), base - box.ascent, box.width - of.width, box.ascent);
      page.Say(box.text == QLatin1String("2") ? QStringLiteral("квадрат") : QStringLiteral("куб"), sign);
      return;
    }
    case Kind::Fraction: {
      const Box& over = box.parts[0];
      const Box& under = box.parts[1];
      const double barY = base - kAxis;
      // Rounding the ends keeps the bar on whole pixels across: left 10.3 and width 20 give a bar
      // from 11 to 30.
      const QRectF bar(QPointF(std::round(left + 1), barY), QPointF(std::round(left + box.width - 1) + 1, barY + 1));
      page.bars.push_back(bar);
      // Numerator, "на", denominator: the page's text takes the words in this order. The narrower
      // part is centred over or under the wider one.
      Set(over, left + (box.width - over.width) / 2, base - (kAxis + kFractionGap + over.descent), page);
      Space(page);
      page.Say(QStringLiteral("на"), bar);
      Space(page);
      Set(under, left + (box.width - under.width) / 2, base + under.ascent + kFractionGap - kAxis + 1, page);
      return;
    }
    case Kind::Root: {
      const double top = base - box.ascent + 0.6;
      const double bottom = base + box.descent - 0.5;
      // The sign runs from a short hook at this height down to the bottom, up to the top and along
      // the bar to the box's right edge.
      const double mid = base - (box.ascent - box.descent) * 0.35;
      page.radicals.push_back(QPolygonF({QPointF(left + 0.5, mid + 1.5), QPointF(left + 2.5, mid),
                                         QPointF(left + 5.2, bottom), QPointF(left + kRootSign - 0.5, top),
                                         QPointF(left + box.width, top)}));
      page.Say(QStringLiteral("корень из"), QRectF(left, top, kRootSign, bottom - top));
      Space(page);
      Set(box.parts.front(), left + kRootSign + 1, base, page);
      return;
    }
  }
}

}  // namespace form
