// The window drawn smaller than laid out, as on a screen it does not fit:
// every control in proportion, the pendulum where the logic puts it, and
// back at full size pixel for pixel.

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <map>
#include <string>
#include <QToolButton>

#include "tests/ink.h"
#include "tests/window/form_fixture.h"
#include "window/focus_mark.h"
#include "window/up_down.h"
#include "window/form_layout.h"
#include "window/layout_scale.h"

namespace {

constexpr double kScale = 0.83;  // 800 × 600 and 1024 × 600

class ScaledWindow : public formtest::FormFixture {
 protected:
  void StepAmplitude(int steps) { Click(form.Control<form::UpDown>("UpDown1"), steps); }
  // The thread's pixels as the scene shows them in its thread area, the
  // pictures over them put out of the way meanwhile.
  std::vector<QPoint> ShownThread() const {
    std::vector<QPoint> places;
    for (form::ScenePicture* picture : Scene()->Pictures()) {
      places.push_back(picture->At());
      picture->MoveTo({-1000, -1000});
    }
    const QRect area = Scene()->ThreadAreaGeometry();
    const QImage shown = Scene()->grab(area.translated(-Scene()->pos())).toImage();
    for (std::size_t i = 0; i < places.size(); ++i) Scene()->Pictures()[i]->MoveTo(places[i]);
    std::vector<QPoint> black;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        if (shown.pixel(x, y) == qRgb(0, 0, 0)) black.emplace_back(x, y);
      }
    }
    return black;
  }
};

TEST_F(ScaledWindow, EveryControlInProportionAndBackExactly) {
  form.Control<QLineEdit>("Edit1")->setFocus();
  const QImage full = form.grab().toImage();
  std::map<std::string, QRect> laidOut;  // with the pendulum where the logic put it
  for (const form::ControlRow& row : form::Controls()) laidOut[row.name] = Geometry(row.name);
  form.SetScale(kScale);
  EXPECT_EQ(form.Scale(), kScale);
  for (const form::ControlRow& row : form::Controls()) {
    SCOPED_TRACE(row.name);
    const QRect& logical = laidOut.at(row.name);
    if (row.kind == form::Kind::Image) {
      EXPECT_EQ(Geometry(row.name), QRect(form::Scaled(logical.topLeft(), kScale), form::Scaled(logical.size(), kScale)));
      if (const auto* label = form.Control<QLabel>(row.name)) {
        EXPECT_TRUE(label->hasScaledContents());
      }
      continue;
    }
    const QWidget* w = form.Control(row.name);
    EXPECT_EQ(Geometry(row.name), form::Scaled(logical, kScale));
    // A label keeps the layout's font and draws its text scaled as a whole.
    const bool isLabel = row.kind == form::Kind::Label;
    if (row.font != form::Font::Default) {
      EXPECT_EQ(QFontInfo(w->font()).pixelSize(),
                isLabel ? form::FontOf(row.font).pixelSize() : form::Scaled(form::FontOf(row.font).pixelSize(), kScale));
    }
    // Single-line labels: the text still fits its rectangle.
    auto* label = qobject_cast<const QLabel*>(w);
    if (isLabel && !label->wordWrap() && !label->text().contains('\n') && !label->text().isEmpty()) {
      EXPECT_LE(QFontMetrics(w->font()).horizontalAdvance(label->text()) * kScale, w->width() + 1);
    }
  }
  EXPECT_EQ(form.Control("Image2")->size(), form::Scaled(form::InstructionsPageRow().geometry.size(), kScale));
  // The focus mark goes with its control.
  const QWidget* mark = form.Control("FocusMark");
  constexpr int w = form::FocusMark::kWidth;
  EXPECT_EQ(mark->geometry(), form.Control("Edit1")->geometry().adjusted(-w, -w, w, w));

  form.SetScale(1.0);
  EXPECT_EQ(form.grab().toImage(), full);
}

// The same at 0.83 in numbers worked out by hand: a spinner meets its field,
// a picture keeps its proportions, the fonts take whole pixels, and the whole
// layout fits 763 × 716 at that scale.
TEST_F(ScaledWindow, AtTheSmallScreensScaleInNumbers) {
  form.SetScale(kScale);
  const struct {
    const char* name;
    QRect geometry;
    int fontPixels;  // 0: the system's
  } kRows[] = {
      // A label's font is the layout's, drawn scaled (Label9: 24).
      {"Label9", {362, 468, 48, 23}, 24},
      {"Btn_sbros", {525, 491, 87, 21}, 13},
      {"Edit1", {432, 315, 29, 24}, 16},
      {"UpDown1", {461, 315, 13, 24}, 0},
      {"Image1", {89, 66, 19, 31}, 0},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Geometry(row.name), row.geometry);
    if (row.fontPixels) {
      EXPECT_EQ(QFontInfo(form.Control(row.name)->font()).pixelSize(), row.fontPixels);
    }
  }
  QRect all;
  for (const form::ControlRow& row : form::Controls()) all |= Geometry(row.name);
  EXPECT_LE(all.right() + 1, 633);
  EXPECT_LE(all.bottom() + 1, 594);
}

using inktest::InkOf, inktest::Navy, inktest::Red;

// Within 1.5 pixels of the place at scale 1 scaled.
::testing::AssertionResult InProportion(const QRect& shown, const QRect& atOne, double scale) {
  return inktest::InProportion(shown, atOne, scale, 1.5);
}

// The fits of a 1024 × 768 screen at Qt's scale factors 2, 1.75 and 1.5, and
// of 800 × 600.
constexpr double kFits[] = {0.53, 0.61, 0.71, 0.83};

// The colon of the answer's caption, placed by the spaces before it, follows
// "g, м/с²" on its line; with fonts rounded to whole pixels label by label it
// drifted by pixels, into the "с" or away from the "2".
TEST_F(ScaledWindow, TextsSetAgainstEachOtherKeepTheirPlaces) {
  // Right of "падения" on the caption's second line; the unit and its
  // exponent.
  const QRect colonPart(480, 570, 37, 22);
  const QRect unitPart(436, 564, 68, 28);
  const QImage atOne = form.grab().toImage();
  const QRect colon = InkOf(atOne, colonPart, Navy);
  const QRect unit = InkOf(atOne, unitPart, Red);
  ASSERT_FALSE(colon.isEmpty());
  ASSERT_FALSE(unit.isEmpty());
  for (const double scale : kFits) {
    SCOPED_TRACE(scale);
    form.SetScale(scale);
    const QImage shown = form.grab().toImage();
    EXPECT_TRUE(InProportion(InkOf(shown, form::Scaled(colonPart, scale), Navy), colon, scale)) << "the colon";
    EXPECT_TRUE(InProportion(InkOf(shown, form::Scaled(unitPart, scale), Red), unit, scale)) << "g, м/с²";
  }
}

// A field's text whole, not scrolled, and clear of its frame: the style's
// margins inside the frame scale too.
TEST_F(ScaledWindow, TheFieldsShowTheirWholeTextClearOfTheirFrames) {
  form.Control<QLineEdit>("Edit4")->setText(QStringLiteral("10,02"));
  form.Control("ScrollBox1")->setFocus();  // the focus mark away from the fields
  std::map<std::string, QRect> atOne;
  const QImage full = form.grab().toImage();
  for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"}) {
    atOne[name] = InkOf(full, form.Control(name)->geometry(), Navy);
  }
  for (const double scale : kFits) {
    SCOPED_TRACE(scale);
    form.SetScale(scale);
    const QImage shown = form.grab().toImage();
    for (const auto& [name, ink] : atOne) {
      SCOPED_TRACE(name);
      const QRect field = form.Control(name.c_str())->geometry();
      const QRect text = InkOf(shown, field, Navy);
      EXPECT_NEAR(text.width(), ink.width() * scale, 1.5) << "cut: " << text.left() - field.left() << " of "
                                                          << field.width();
      // Off the frame's pixel and a pixel more.
      EXPECT_GE(text.left() - field.left(), 2);
      EXPECT_GE(field.right() - text.right(), 2);
    }
  }
}

TEST_F(ScaledWindow, ThePendulumIsDrawnWhereTheLogicPutsIt) {
  StepAmplitude(5);
  const QPoint ball = PictureGeometry("Img_ball").topLeft();
  const QPoint shadow = PictureGeometry("Img_ten").topLeft();
  const QImage logicalThread = Scene()->Image();
  const std::vector<QPoint> fullThread = ShownThread();
  StepAmplitude(-5);

  form.SetScale(kScale);
  StepAmplitude(5);
  EXPECT_EQ(PictureGeometry("Img_ball").topLeft(), form::Scaled(ball, kScale));
  EXPECT_EQ(PictureGeometry("Img_ten").topLeft(), form::Scaled(shadow, kScale));
  // The logic reads its own numbers back, whatever the scale.
  EXPECT_EQ(Scene()->Image(), logicalThread);
  // The thread on the screen: one pixel wide, from the hook to the bob.
  const std::vector<QPoint> black = ShownThread();
  ASSERT_FALSE(black.empty());
  EXPECT_EQ(black.front(), form::Scaled(QPoint(100, 50), kScale));
  EXPECT_LE(black.size(), std::size_t(fullThread.size() * kScale + 2));

  // A scale set during a swing keeps the pendulum's place.
  form.SetScale(1.0);
  EXPECT_EQ(PictureGeometry("Img_ball").topLeft(), ball);
  EXPECT_EQ(PictureGeometry("Img_ten").topLeft(), shadow);
  EXPECT_EQ(ShownThread(), fullThread);
}

// A repainted rectangle grows to edges that are whole device pixels.
TEST(DeviceAligned, GrowsToEdgesThatAreWholeDevicePixels) {
  const struct {
    double ratio;
    QRect rect;
    QRect aligned;
  } kCases[] = {
      {1.0, {3, 5, 7, 9}, {3, 5, 7, 9}},        // every pixel is whole
      {2.0, {3, 5, 7, 9}, {3, 5, 7, 9}},
      {1.5, {3, 5, 7, 9}, {2, 4, 8, 10}},       // even edges: 3 device pixels per 2
      {1.5, {2, 4, 8, 10}, {2, 4, 8, 10}},      // already whole
      {1.25, {3, 5, 7, 9}, {0, 4, 12, 12}},     // 5 per 4
      {1.75, {-3, 1, 2, 2}, {-4, 0, 4, 4}},     // 7 per 4, left of the origin too
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.ratio << " " << c.rect.x() << "," << c.rect.y());
    EXPECT_EQ(form::DeviceAligned(c.rect, c.ratio), c.aligned);
  }
}

}  // namespace
