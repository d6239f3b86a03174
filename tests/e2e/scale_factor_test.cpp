// The laboratory at Qt's scale factors of HiDPI desktops (QT_SCALE_FACTOR
// 1.25 to 2) on the 1024 × 768 it switches to, where the window is fitted
// smaller: the texts fit their controls as they do at scale 1, "100" clear
// of its field's frame, the colon of the answer's caption after "м/с²" on
// its line.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <iostream>
#include <string>
#include <optional>

#include "tests/e2e/program_session.h"
#include "tests/ink.h"
#include "tests/e2e/screenshot.h"

namespace {

using e2e::ProgramSession;

using inktest::InkOf, inktest::Navy, inktest::Red;

// A frame's grey.
bool Frame(QRgb c) { return qRed(c) < 215 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); }

struct Shown {
  QImage image;
  double scale = 0;  // the window's pixels per pixel of the layout
};

Shown StartAndShoot(const std::string& factor) {
  ProgramSession::Options options;
  options.env = {"QT_SCALE_FACTOR=" + factor, "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING"};
  ProgramSession s(options);
  s.Start();
  // Fitted to the switched screen: laid out 763 × 716 at these factors, it
  // is taller than 768 until then.
  std::optional<e2e::WindowGeometry> window;
  EXPECT_TRUE(e2e::XvfbServer::WaitFor([&] {
    window = s.ProgramWindow();
    return s.ScreenIs(1024, 768) && window && window->height <= 768;
  }));
  if (!window) return {};
  return {e2e::SettledWindowImage(s.xvfb().display(), window->id), window->width / 763.0};
}

// Parts of the layout, in its pixels.
QRect Part(int x, int y, int width, int height, double scale) {
  return QRect(QPoint(int(std::floor(x * scale)), int(std::floor(y * scale))),
               QPoint(int(std::ceil((x + width) * scale)), int(std::ceil((y + height) * scale))));
}

// To three pixels: the layout's places are whole pixels of Qt's, two of
// the screen's at factor 2, and a smoothed edge may take one more.
::testing::AssertionResult InProportion(const QRect& shown, const QRect& atOne, double scale) {
  return inktest::InProportion(shown, atOne, scale, 3.0);
}

struct FieldAt {
  const char* name;
  QRect rect;  // in the layout
};

constexpr FieldAt kFields[] = {
    {"Edit1", {520, 380, 35, 29}}, {"Edit2", {520, 413, 35, 29}}, {"Edit3", {520, 446, 35, 29}},
    {"Edit4", {520, 479, 70, 29}}};

// Right of "падения" on the caption's second line, and the unit "g, м/с²".
constexpr QRect kColon(480, 570, 37, 22);
constexpr QRect kUnit(436, 564, 68, 28);

TEST(ScaleFactorTest, TheTextsFitTheirControlsAsAtScaleOne) {
  const Shown one = StartAndShoot("1");
  ASSERT_FALSE(one.image.isNull());
  ASSERT_EQ(one.scale, 1.0);
  for (const char* factor : {"1.25", "1.5", "1.75", "2"}) {
    SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + factor);
    const Shown shown = StartAndShoot(factor);
    ASSERT_FALSE(shown.image.isNull());
    const double k = shown.scale;
    bool failed = false;
    for (const FieldAt& field : kFields) {
      SCOPED_TRACE(field.name);
      const QRect atOne = InkOf(one.image, field.rect, Navy);
      const QRect area = Part(field.rect.x(), field.rect.y(), field.rect.width(), field.rect.height(), k);
      const QRect text = InkOf(shown.image, area, Navy);
      // The frame's columns along the text's middle row.
      const QRect frameRow(area.left(), text.center().y(), area.width(), 1);
      const QRect frame = InkOf(shown.image, frameRow, Frame);
      int leftEdge = frame.left();
      while (Frame(shown.image.pixel(leftEdge + 1, frameRow.y()))) ++leftEdge;
      int rightEdge = frame.right();
      while (Frame(shown.image.pixel(rightEdge - 1, frameRow.y()))) --rightEdge;
      EXPECT_NEAR(text.width(), atOne.width() * k, 2.0) << "cut";
      EXPECT_GE(text.left() - leftEdge, 2) << "against the frame's left";
      EXPECT_GE(rightEdge - text.right(), 2) << "against the frame's right";
      failed |= HasFailure();
    }
    EXPECT_TRUE(InProportion(InkOf(shown.image, Part(kColon.x(), kColon.y(), kColon.width(), kColon.height(), k), Navy),
                             InkOf(one.image, kColon, Navy), k))
        << "the colon";
    EXPECT_TRUE(InProportion(InkOf(shown.image, Part(kUnit.x(), kUnit.y(), kUnit.width(), kUnit.height(), k), Red),
                             InkOf(one.image, kUnit, Red), k))
        << "g, м/с²";
    if (failed || HasFailure()) {
      const std::string path = testing::TempDir() + "scale-factor-" + factor + ".png";
      if (shown.image.save(QString::fromStdString(path))) std::cerr << "saved " << path << "\n";
    }
  }
}

}  // namespace
