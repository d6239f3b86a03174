// The instructions as text, on the offscreen platform: their lines,
// paragraphs and formulas as a screen reader reads them, the caret and the
// characters where they are drawn, the page against the picture it replaces,
// and its sharpness at every scale.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/window/form_fixture.h"
#include "window/instructions_page.h"
#include "window/layout_scale.h"
#include "window/scroll_box.h"

namespace {

// The lines of the page as its text gives them, each with its break, as the
// picture broke them.
const char* const kLines[] = {
    "Цель: вычислить ускорение свободного падения с помощью ",
    "формулы для периода колебаний математического маятника.\n",
    "Приборы и материалы: секундомер, измерительная лента, ",
    "шарик на нити, подвес.\n",
    "Ход работы\n",
    "Ускорение свободного падения определяется с помощью ",
    "формулы:\n",
    "T равно 2 пи корень из l на g\n",
    "Необходимо измерить период колебаний и длину ",
    "подвеса маятника.\n",
    "T равно t на n, где t - время нескольких колебаний, n - число этих ",
    "колебаний.\n",
    "g равно 4 пи квадрат n квадрат l на t квадрат\n",
    "1. Установить амплитуду колебания.\n",
    "2. Установить длину нити.\n",
    "3. Установить число колебаний.\n",
    "4. Запустить маятник.\n",
    "5. По окончании заданного числа колебаний маятник ",
    "остановится.\n",
    "6. Вычислить ускорение свободного падения, определяя ",
    "длину маятника в метрах и учитывая, что π = 3,14.\n",
    "7. Ввести полученный результат в соответствующее поле, ",
    "округляя его до сотых долей.\n",
    "8. Проверить расчеты.\n",
    "9. Показать работу преподавателю.",
};

QString Utf8(const char* text) { return QString::fromUtf8(text); }

int Grey(QRgb p) { return qGray(p); }

bool Ink(QRgb p) { return Grey(p) < 128; }

class Instructions : public formtest::FormFixture {
 protected:
  form::ScrollBox* Box() const { return form.Control<form::ScrollBox>("ScrollBox1"); }
  form::InstructionsPage* Page() const { return Box()->Page(); }
  QAccessibleInterface* Viewer() const { return QAccessible::queryAccessibleInterface(Box()); }
  QAccessibleTextInterface* Text() const { return Viewer()->textInterface(); }

  QString Unit(int offset, QAccessible::TextBoundaryType type, int* start = nullptr, int* end = nullptr) const {
    int s = -1, e = -1;
    const QString text = Text()->textAtOffset(offset, type, &s, &e);
    if (start) *start = s;
    if (end) *end = e;
    return text;
  }
};

TEST_F(Instructions, TheViewerIsAReadOnlyTextOfManyLinesUnderItsName) {
  QAccessibleInterface* viewer = Viewer();
  EXPECT_EQ(viewer->role(), QAccessible::EditableText);
  EXPECT_EQ(viewer->text(QAccessible::Name), Utf8("Описание работы"));
  EXPECT_TRUE(viewer->state().readOnly);
  EXPECT_TRUE(viewer->state().multiLine);
  EXPECT_TRUE(viewer->state().focusable);
  EXPECT_FALSE(viewer->state().editable);
  ASSERT_NE(viewer->textInterface(), nullptr);
  EXPECT_EQ(viewer->editableTextInterface(), nullptr);
  // Not the whole text read out as a description on every visit.
  EXPECT_TRUE(viewer->text(QAccessible::Description).isEmpty());
  EXPECT_EQ(viewer->childCount(), 0) << "the text is what the page and its scroll bar show";
  // The page keeps its name in the window.
  EXPECT_EQ(form.Control("Image2")->parentWidget(), Box()->viewport());
  EXPECT_EQ(form.Control("Image2")->accessibleName(), Utf8("Цель, приборы и ход работы"));
}

// Every offset of a line gives that line, its break included; before and
// after give its neighbours; the lines together are the whole text.
TEST_F(Instructions, TheLinesAreTheDrawnLines) {
  QAccessibleTextInterface* text = Text();
  const QString all = text->text(0, text->characterCount());
  QString joined;
  int offset = 0;
  for (std::size_t line = 0; line < std::size(kLines); ++line) {
    SCOPED_TRACE("line " + std::to_string(line + 1));
    const QString expected = Utf8(kLines[line]);
    int start = -1, end = -1;
    EXPECT_EQ(Unit(offset, QAccessible::LineBoundary, &start, &end), expected);
    EXPECT_EQ(start, offset);
    EXPECT_EQ(end, offset + expected.size());
    EXPECT_EQ(Unit(end - 1, QAccessible::LineBoundary), expected) << "at its last character";
    if (line > 0) {
      EXPECT_EQ(text->textBeforeOffset(offset, QAccessible::LineBoundary, &start, &end), Utf8(kLines[line - 1]));
    }
    if (line + 1 < std::size(kLines)) {
      EXPECT_EQ(text->textAfterOffset(offset, QAccessible::LineBoundary, &start, &end), Utf8(kLines[line + 1]));
    }
    // Its characters lie on one drawn line, below the one before.
    const QRect first = text->characterRect(offset);
    const QRect last = text->characterRect(offset + static_cast<int>(expected.trimmed().size()) - 1);
    EXPECT_LT(std::abs(first.center().y() - last.center().y()), 12) << "a line drawn level";
    if (line > 0) {
      EXPECT_GT(first.top(), text->characterRect(offset - 1).top() + 6);
    }
    joined += expected;
    offset += static_cast<int>(expected.size());
  }
  EXPECT_EQ(joined, all);
  EXPECT_EQ(Unit(all.size(), QAccessible::LineBoundary), Utf8(kLines[std::size(kLines) - 1])) << "the end";
}

TEST_F(Instructions, TheParagraphsAreThePagesAndTheFormulasAreReadInWords) {
  const QString all = Text()->text(0, Text()->characterCount());
  const QStringList paragraphs = all.split(QLatin1Char('\n'));
  ASSERT_EQ(paragraphs.size(), 17);
  int offset = 0;
  for (const QString& paragraph : paragraphs) {
    SCOPED_TRACE(paragraph.toStdString());
    const QString whole = paragraph + (offset + paragraph.size() < all.size() ? "\n" : "");
    int start = -1, end = -1;
    EXPECT_EQ(Unit(offset + static_cast<int>(paragraph.size()) / 2, QAccessible::ParagraphBoundary, &start, &end),
              whole);
    EXPECT_EQ(start, offset);
    offset += static_cast<int>(whole.size());
  }
  for (const char* said : {"Цель: вычислить ускорение свободного падения с помощью формулы для периода колебаний "
                           "математического маятника.",
                           "Ход работы", "T равно 2 пи корень из l на g",
                           "T равно t на n, где t - время нескольких колебаний, n - число этих колебаний.",
                           "g равно 4 пи квадрат n квадрат l на t квадрат",
                           "6. Вычислить ускорение свободного падения, определяя длину маятника в метрах и учитывая, "
                           "что π = 3,14.",
                           "9. Показать работу преподавателю."}) {
    EXPECT_TRUE(paragraphs.contains(Utf8(said))) << said;
  }
  // The formulas' signs are read, not given as signs.
  for (const char* sign : {"√", "²", "/", "2π"}) EXPECT_FALSE(all.contains(Utf8(sign))) << sign;
  // Word by word as Qt finds words.
  int start = -1, end = -1;
  const int root = static_cast<int>(all.indexOf(Utf8("корень")));
  EXPECT_EQ(Text()->textAtOffset(root + 2, QAccessible::WordBoundary, &start, &end), Utf8("корень"));
}

// Each character is drawn where the text says: a word's rectangle holds its
// ink, a formula's word the sign it reads, and the point in a character's
// middle is that character.
TEST_F(Instructions, TheCharactersAreWhereTheyAreDrawn) {
  QWidget* page = Page();
  const QImage drawn = page->grab().toImage();
  const QString all = Text()->text(0, Text()->characterCount());
  const QPoint origin = page->mapToGlobal(QPoint(0, 0));
  int words = 0;
  for (qsizetype k = 0; k < all.size();) {
    if (all[k].isSpace()) {
      ++k;
      continue;
    }
    qsizetype end = k;
    QRect word;
    while (end < all.size() && !all[end].isSpace()) word |= Text()->characterRect(static_cast<int>(end++));
    word.translate(-origin);
    int ink = 0;
    for (int y = word.top(); y <= word.bottom(); ++y) {
      for (int x = word.left(); x <= word.right(); ++x) ink += drawn.rect().contains(x, y) && Ink(drawn.pixel(x, y));
    }
    EXPECT_GT(ink, 3) << all.mid(k, end - k).toStdString() << " at " << word.x() << "," << word.y();
    ++words;
    k = end;
  }
  EXPECT_GT(words, 120);
  for (int offset : {0, 10, 200, static_cast<int>(all.indexOf(Utf8("материалы"))), static_cast<int>(all.size()) - 2}) {
    const QRect at = Text()->characterRect(offset);
    EXPECT_EQ(Text()->offsetAtPoint(at.center()), offset) << offset;
  }
  EXPECT_EQ(Text()->offsetAtPoint(origin + QPoint(2, 2)), -1) << "the margin holds no character";
}

// The caret starts at the top and goes where the keys take it; a screen
// reader may move it too. (That each move is told, Orca shows: offscreen,
// Qt passes no accessibility event on.)
TEST_F(Instructions, TheCaretMovesByLinesParagraphsWordsAndCharacters) {
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  Box()->setFocus(Qt::TabFocusReason);
  QAccessibleTextInterface* text = Text();
  const QString all = text->text(0, text->characterCount());
  const auto lineAtCaret = [&] { return Unit(text->cursorPosition(), QAccessible::LineBoundary).toStdString(); };
  EXPECT_EQ(text->cursorPosition(), 0);
  QTest::keyClick(Box(), Qt::Key_Down);
  EXPECT_EQ(lineAtCaret(), kLines[1]);
  QTest::keyClick(Box(), Qt::Key_Down);
  EXPECT_EQ(lineAtCaret(), kLines[2]);
  QTest::keyClick(Box(), Qt::Key_Up);
  EXPECT_EQ(lineAtCaret(), kLines[1]);
  // By paragraphs: to the next one's start, back to this one's, then the one before.
  QTest::keyClick(Box(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(text->cursorPosition(), all.indexOf(Utf8("Приборы")));
  QTest::keyClick(Box(), Qt::Key_Right);
  QTest::keyClick(Box(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(text->cursorPosition(), all.indexOf(Utf8("Приборы")));
  QTest::keyClick(Box(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(text->cursorPosition(), 0);
  QTest::keyClick(Box(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(text->cursorPosition(), all.indexOf(Utf8("вычислить")));
  QTest::keyClick(Box(), Qt::Key_Left);
  EXPECT_EQ(text->cursorPosition(), all.indexOf(Utf8("вычислить")) - 1);
  // A screen reader's move shows the line, as a key's does.
  const int last = static_cast<int>(all.lastIndexOf(Utf8("Показать")));
  text->setCursorPosition(last);
  EXPECT_EQ(lineAtCaret(), kLines[std::size(kLines) - 1]);
  const QRect line = Page()->LineRect(static_cast<int>(std::size(kLines)) - 1);
  EXPECT_TRUE(Box()->viewport()->rect().contains(QRect(Page()->mapTo(Box()->viewport(), line.topLeft()), line.size())))
      << "the viewer follows";
}

// Against the picture the page replaces (445 × 664, 16 grey levels), at
// scale 1. Measured on Debian 12: 0.38 % of the pixels differ, in the
// formulas (glyphs set a fraction of a pixel apart) and the line after the
// inline one; the ink is 1.004 of the picture's; the worst band has 733
// differing pixels. The bounds leave room for another release's font engine,
// none for words a pixel or two off: set with the default hinting the page
// differs in 7.6 % of its pixels, 1834 in the worst band.
struct Difference {
  double share;    // of the page's pixels that differ by more than a quarter of black
  double inkRatio;  // the page's ink over the picture's
  int worstBand;    // differing pixels in the worst 20-pixel band across the page
};

Difference Compare(const QImage& shown, const QImage& picture) {
  Difference d{0, 0, 0};
  int differing = 0, inkShown = 0, inkPicture = 0;
  std::vector<int> bands(picture.height() / 20 + 1);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      const int a = Grey(shown.pixel(x, y)), b = Grey(picture.pixel(x, y));
      inkShown += 255 - a;
      inkPicture += 255 - b;
      if (std::abs(a - b) > 64) {
        ++differing;
        ++bands[y / 20];
      }
    }
  }
  d.share = static_cast<double>(differing) / (picture.width() * picture.height());
  d.inkRatio = static_cast<double>(inkShown) / inkPicture;
  d.worstBand = *std::max_element(bands.begin(), bands.end());
  return d;
}

TEST_F(Instructions, AtScaleOneThePageLooksLikeThePictureItReplaces) {
  const QImage picture = QImage(QStringLiteral(PENDULUM_SOURCE_DIR "/tests/window/instructions_picture.gif"))
                             .convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(picture.size(), QSize(445, 664));
  const QImage shown = Page()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), picture.size());
  const Difference d = Compare(shown, picture);
  std::cout << "differing " << d.share * 100 << " %, ink " << d.inkRatio << ", worst band " << d.worstBand
            << " px\n";
  RecordProperty("differing_per_mille", static_cast<int>(std::lround(d.share * 1000)));
  EXPECT_LT(d.share, 0.01);
  EXPECT_NEAR(d.inkRatio, 1.0, 0.05);
  EXPECT_LT(d.worstBand, 1200);

  // Black text on white, filling the page and clear of its edges.
  const int w = shown.width(), h = shown.height();
  int white = 0, black = 0;
  int blackInQuarter[4] = {};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb p = shown.pixel(x, y);
      ASSERT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << "colour at " << x << "," << y;
      if (Grey(p) >= 240) ++white;
      if (Grey(p) < 64) {
        ++black;
        ++blackInQuarter[y * 4 / h];
      }
      if (x < 4 || x >= w - 4 || y < 4 || y >= h - 4) {
        ASSERT_GE(Grey(p), 240) << "ink at the edge, " << x << "," << y;
      }
    }
  }
  EXPECT_GT(white, w * h * 3 / 4);
  EXPECT_GT(black, w * h / 50);
  for (int q = 0; q < 4; ++q) EXPECT_GT(blackInQuarter[q], w * h / 400) << "quarter " << q;
}

// The share of the ink's pixels that are grey edges: a picture scaled up
// blurs, its edges widen with the scale; text drawn at the scale keeps them
// a pixel wide.
double Blur(const QImage& image) {
  int dark = 0, edge = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int g = Grey(image.pixel(x, y));
      if (g < 64) ++dark;
      if (g >= 64 && g < 192) ++edge;
    }
  }
  return dark ? static_cast<double>(edge) / (edge + dark) : 1.0;
}

QRect InkBounds(const QImage& image) {
  QRect ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (Ink(image.pixel(x, y))) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

TEST_F(Instructions, SharpAtEveryScale) {
  form::InstructionsPage page(QSize(445, 664), nullptr);
  const QImage atOne = page.grab().toImage();
  const double blurAtOne = Blur(atOne);
  const QRect inkAtOne = InkBounds(atOne);
  for (const double scale : {1.25, 1.5, 1.75, 2.0}) {
    SCOPED_TRACE(scale);
    page.SetScale(scale);
    EXPECT_EQ(page.size(), form::Scaled(QSize(445, 664), scale));
    const QImage shown = page.grab().toImage();
    const QImage blown = atOne.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::cout << "scale " << scale << ": edges " << Blur(shown) << " of the ink, the picture scaled " << Blur(blown)
              << ", at 1 " << blurAtOne << "\n";
    EXPECT_LT(Blur(shown), blurAtOne * 1.15) << "edges as narrow as at scale 1";
    EXPECT_GT(Blur(blown), blurAtOne * 1.3) << "the measure tells a scaled picture";
    const QRect ink = InkBounds(shown);
    EXPECT_NEAR(ink.left(), inkAtOne.left() * scale, 2.5);
    EXPECT_NEAR(ink.right(), inkAtOne.right() * scale, 2.5 * scale);
    EXPECT_NEAR(ink.bottom(), inkAtOne.bottom() * scale, 2.5 * scale);
  }
  // On a screen of 2 device pixels a pixel, as sharp again.
  page.SetScale(1.0);
  QImage dense(page.size() * 2, QImage::Format_RGB32);
  dense.setDevicePixelRatio(2.0);
  page.render(&dense);
  EXPECT_LT(Blur(dense), blurAtOne * 1.15);
}

// The window at each scale shows the page at that scale, and the viewer
// still scrolls it to its end.
TEST_F(Instructions, TheWindowScalesThePage) {
  const QRect word = Text()->characterRect(0) | Text()->characterRect(3);
  for (const double scale : {0.83, 1.25, 1.5, 1.75, 2.0}) {
    SCOPED_TRACE(scale);
    form.SetScale(scale);
    EXPECT_EQ(Page()->size(), form::Scaled(QSize(445, 664), scale));
    const QRect scaled = Text()->characterRect(0) | Text()->characterRect(3);
    EXPECT_NEAR(scaled.width(), word.width() * scale, 2.0) << "the characters where the page draws them";
    EXPECT_NEAR(scaled.height(), word.height() * scale, 2.0);
    QScrollBar* bar = Box()->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_EQ(Page()->mapTo(Box(), QPoint(0, Page()->height())).y(), Box()->viewport()->height());
    bar->setValue(0);
  }
  form.SetScale(1.0);
}

}  // namespace
