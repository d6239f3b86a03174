#include "window/instructions_layout.h"

#include <QFile>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>

#include "assets/pictures.h"
#include "window/formula.h"

namespace form {

namespace {

// The page as the picture it replaces set it: margins, the body's size,
// the first line's indent and the numbered list's hang.
constexpr int kMargin = 12;
constexpr int kMarginBottom = 14;
constexpr int kBodyPixels = 16;
constexpr int kTitlePixels = 18;
constexpr int kIndent = 22;
constexpr int kHang = 24;
constexpr int kLabelGap = 6;  // between an item's number and its text
constexpr int kLeading = 1;   // between the lines of a paragraph
constexpr int kFormulaAir = 4;  // so that a formula does not touch the lines around it
// The free height goes to the gaps, a blank line taking three times what
// goes before a list item, at most this much a share.
constexpr double kGapShares = 3.0;
constexpr double kItemShares = 1.0;
constexpr double kMostPerShare = 5.0;

// A word in one font, the space after a word, or a formula.
struct Token {
  enum class Kind { Word, Space, Math } kind = Kind::Word;
  QString text = {};
  QFont font = {};
  double width = 0;
  double ascent = 0, descent = 0;
  std::optional<Formula> formula = {};
};

Token Word(const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  return {.kind = Token::Kind::Word,
          .text = text,
          .font = font,
          .width = metrics.horizontalAdvance(text),
          .ascent = std::ceil(metrics.ascent()),
          .descent = std::ceil(metrics.descent())};
}

Token Math(const QString& written) {
  Formula formula(written);
  return {.kind = Token::Kind::Math,
          .text = written,
          .width = formula.Width(),
          .ascent = formula.Ascent(),
          .descent = formula.Descent(),
          .formula = formula};
}

void AddWords(const QString& text, const QFont& font, std::vector<Token>& tokens) {
  const QStringList parts = text.split(QLatin1Char(' '));
  for (qsizetype k = 0; k < parts.size(); ++k) {
    if (!parts[k].isEmpty()) tokens.push_back(Word(parts[k], font));
    if (k + 1 < parts.size()) {
      tokens.push_back({.kind = Token::Kind::Space,
                        .text = QStringLiteral(" "),
                        .font = font,
                        .width = QFontMetricsF(font).horizontalAdvance(QLatin1Char(' '))});
    }
  }
}

// "*heading*", "_italic_" and "$formula$" inside a line.
std::vector<Token> Inline(const QString& text) {
  static const QRegularExpression marked(QStringLiteral(R"(\*[^*]+\*|_[^_]+_|\$[^$]+\$)"));
  const QFont body = PageFont(kBodyPixels, false, false);
  std::vector<Token> tokens;
  qsizetype at = 0;
  for (auto it = marked.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    AddWords(text.mid(at, m.capturedStart() - at), body, tokens);
    const QString inner = m.captured().mid(1, m.capturedLength() - 2);
    switch (m.captured().front().unicode()) {
      case '*':
        AddWords(inner, PageFont(kBodyPixels, true, true), tokens);
        break;
      case '_':
        AddWords(inner, PageFont(kBodyPixels, false, true), tokens);
        break;
      default:
        tokens.push_back(Math(inner));
    }
    at = m.capturedEnd();
  }
  AddWords(text.mid(at), body, tokens);
  return tokens;
}

struct Block {
  double shares = 0;  // a gap before it, in shares of the free height
  std::vector<std::vector<Token>> lines;
  std::optional<Token> label;
  double indent = 0;  // of the first line
  double hang = 0;    // of every line
  bool centre = false;
};

// instructions.txt: one paragraph a line, but that a line opening with two
// spaces goes on drawing the paragraph above on a line of its own:
//   "= text"    a centred title
//   "$ formula" a centred formula
//   "N. text"   an item of the numbered list
//   anything else a paragraph, its first line indented unless it opens with
//   a heading;
// a blank line is a wider gap. Inside a line "*heading*", "_italic_" and
// "$formula$" (Formula says how a formula is written). The page never
// reflows, it is scaled as a whole, so the lines break where the file does:
// two lines of the page fit it within a pixel, where breaking by measured
// widths would move a word with another release's font engine.
std::vector<Block> Blocks(const QString& source) {
  static const QRegularExpression item(QStringLiteral(R"(^(\d+\.) (.*)$)"));
  std::vector<Block> blocks;
  double gap = 0;
  for (const QString& line : source.split(QLatin1Char('\n'))) {
    if (line.isEmpty()) {
      gap = kGapShares;
      continue;
    }
    if (line.startsWith(QLatin1String("  ")) && !blocks.empty()) {
      blocks.back().lines.push_back(Inline(line.mid(2)));
      continue;
    }
    Block block;
    block.shares = gap;
    gap = 0;
    if (line.startsWith(QLatin1String("= "))) {
      std::vector<Token> title;
      AddWords(line.mid(2), PageFont(kTitlePixels, true, true), title);
      block.lines.push_back(std::move(title));
      block.centre = true;
    } else if (line.startsWith(QLatin1String("$ "))) {
      block.lines.push_back({Math(line.mid(2))});
      block.centre = true;
    } else if (const QRegularExpressionMatch m = item.match(line); m.hasMatch()) {
      block.shares += kItemShares;
      block.label = Word(m.captured(1), PageFont(kBodyPixels, false, false));
      block.hang = kHang;
      block.lines.push_back(Inline(m.captured(2)));
    } else {
      block.indent = line.startsWith(QLatin1Char('*')) ? 0 : kIndent;
      block.lines.push_back(Inline(line));
    }
    blocks.push_back(std::move(block));
  }
  return blocks;
}

struct Extent {
  double ascent, descent, step;
};

Extent ExtentOf(const std::vector<Token>& line) {
  const QFontMetricsF body(PageFont(kBodyPixels, false, false));
  double ascent = std::ceil(body.ascent()), descent = std::ceil(body.descent());
  for (const Token& token : line) {
    const double air = token.kind == Token::Kind::Math ? kFormulaAir : 0;
    if (token.kind == Token::Kind::Space) continue;
    ascent = std::max(ascent, token.ascent + air);
    descent = std::max(descent, token.descent + air);
  }
  return {ascent, descent, ascent + descent + kLeading};
}

double WidthOf(const std::vector<Token>& line) {
  double width = 0;
  for (const Token& token : line) width += token.width;
  return width;
}

// A word's characters where its glyphs are: set without kerning, each
// glyph advances by its own width.
void SayWord(const Token& word, double left, double base, InstructionsLayout& page) {
  const QFontMetricsF metrics(word.font);
  double from = left;
  for (const QChar ch : word.text) {
    const double to = from + metrics.horizontalAdvance(ch);
    page.Say(QString(ch), QRectF(from, base - word.ascent, to - from, word.ascent + word.descent));
    from = to;
  }
}

}  // namespace

QFont PageFont(int pixels, bool bold, bool italic) {
  QFont font(QStringLiteral("Liberation Serif"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  font.setItalic(italic);
  // As the page was first set: no kerning, and glyphs hinted to whole
  // pixels; the desktop's usual slight hinting gives fractional advances,
  // which move the words of a line by a pixel or two.
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

QString InstructionsSource() {
  QFile file(QString::fromLatin1(pictures::kInstructionsText));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

void InstructionsLayout::Say(const QString& words, const QRectF& where) {
  const double each = words.isEmpty() ? 0 : where.width() / words.size();
  for (qsizetype k = 0; k < words.size(); ++k) {
    text += words[k];
    characters.emplace_back(where.left() + k * each, where.top(), each, where.height());
  }
}

int InstructionsLayout::LineAt(int offset) const {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (offset < lines[k].end) return static_cast<int>(k);
  }
  return lines.empty() ? -1 : static_cast<int>(lines.size()) - 1;
}

int InstructionsLayout::ParagraphAt(int offset) const {
  for (std::size_t k = 0; k < paragraphs.size(); ++k) {
    if (offset < paragraphs[k].end) return static_cast<int>(k);
  }
  return paragraphs.empty() ? -1 : static_cast<int>(paragraphs.size()) - 1;
}

InstructionsLayout LayOutInstructions(const QString& source, QSize size) {
  InstructionsLayout page;
  page.page = size;
  const double column = size.width() - 2 * kMargin;
  const std::vector<Block> blocks = Blocks(source);

  // The free height spread over the gaps, so that the list ends near the
  // bottom of the page rather than leaving an empty tail.
  double fixed = 0, shares = 0;
  for (const Block& block : blocks) {
    shares += block.shares;
    for (const std::vector<Token>& line : block.lines) fixed += ExtentOf(line).step;
  }
  const double spare = size.height() - kMargin - kMarginBottom - fixed;
  const double share = shares > 0 ? std::clamp(spare / shares, 0.0, kMostPerShare) : 0;

  double y = kMargin;
  for (const Block& block : blocks) {
    y += block.shares * share;
    const int paragraphStart = static_cast<int>(page.text.size());
    for (std::size_t index = 0; index < block.lines.size(); ++index) {
      const std::vector<Token>& line = block.lines[index];
      const Extent extent = ExtentOf(line);
      const double base = std::round(y + extent.ascent);
      const double indent = block.hang + (index == 0 ? block.indent : 0);
      double x = kMargin + indent;
      if (block.centre) x += (column - indent - WidthOf(line)) / 2;
      const int lineStart = static_cast<int>(page.text.size());
      if (index == 0 && block.label) {
        const double at = kMargin + block.hang - kLabelGap - block.label->width;
        page.runs.push_back({QPointF(at, base), block.label->font, block.label->text});
        SayWord(*block.label, at, base, page);
        page.Say(QStringLiteral(" "), QRectF(at + block.label->width, base - block.label->ascent,
                                             kLabelGap, block.label->ascent + block.label->descent));
      }
      for (const Token& token : line) {
        const double left = std::round(x);
        switch (token.kind) {
          case Token::Kind::Word:
            page.runs.push_back({QPointF(left, base), token.font, token.text});
            SayWord(token, left, base, page);
            break;
          case Token::Kind::Space:
            page.Say(token.text, QRectF(x, base - extent.ascent, token.width, extent.ascent + extent.descent));
            break;
          case Token::Kind::Math:
            token.formula->Set(left, base, page);
            break;
        }
        x += token.width;
      }
      // A line ends on its break: a space inside a paragraph, a newline
      // after it, nothing after the last.
      const bool last = index + 1 == block.lines.size();
      if (!last || &block != &blocks.back()) {
        page.Say(last ? QStringLiteral("\n") : QStringLiteral(" "),
                 QRectF(x, base - extent.ascent, 0, extent.ascent + extent.descent));
      }
      page.lines.push_back({lineStart, static_cast<int>(page.text.size()), QRectF(kMargin, y, column, extent.step)});
      y += extent.step;
    }
    page.paragraphs.push_back({paragraphStart, static_cast<int>(page.text.size())});
  }
  return page;
}

}  // namespace form
