// The pictures compiled into the program, decoded the way the window decodes
// them: through Qt's image plugins, from the resource system.

#include <QByteArray>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPoint>
#include <QSet>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>

#include "assets/pictures.h"
#include "tests/window/qt_runtime_dir.h"

namespace {

struct PictureCase {
  const char* path;      // what the window loads
  const char* constant;  // the same path as the assets library names it
  const char* format;
  QSize size;
  bool transparent;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.path; }

// "hook_gif" for ":/pictures/hook.gif", so the test names say which picture.
std::string CaseName(const char* path) {
  std::string name = QString::fromLatin1(path).section('/', -1).toStdString();
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

const PictureCase kPictures[] = {
    {":/pictures/hook.gif", pictures::kHook, "gif", {23, 37}, true},
    {":/pictures/ball.gif", pictures::kBall, "gif", {27, 27}, true},
    {":/pictures/shadow.gif", pictures::kShadow, "gif", {35, 20}, true},
    {":/pictures/logo.jpg", pictures::kLogo, "jpeg", {78, 60}, false},
    {":/pictures/icon-32.png", pictures::kIcon32, "png", {32, 32}, true},
    {":/pictures/icon-48.png", pictures::kIcon48, "png", {48, 48}, true},
};

QImage Load(const char* path) {
  QImageReader reader(QString::fromLatin1(path));
  QImage image = reader.read();
  EXPECT_FALSE(image.isNull()) << path << ": " << reader.errorString().toStdString();
  return image.convertToFormat(QImage::Format_ARGB32);
}

bool Opaque(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) == 255; }

bool Grey(QRgb p, int tolerance) {
  return std::abs(qRed(p) - qGreen(p)) <= tolerance && std::abs(qGreen(p) - qBlue(p)) <= tolerance;
}

class Picture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Picture, DecodesInItsFormatAtItsSize) {
  const PictureCase& c = GetParam();
  EXPECT_STREQ(c.constant, c.path);
  QImageReader reader(QString::fromLatin1(c.path));
  ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
  EXPECT_EQ(reader.format(), QByteArray(c.format));
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(image.size(), c.size);
}

TEST_P(Picture, TransparentOnlyWhereItShouldBe) {
  const PictureCase& c = GetParam();
  const QImage image = Load(c.path);
  ASSERT_EQ(image.size(), c.size);
  const int w = image.width(), h = image.height();
  int opaque = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) opaque += Opaque(image, x, y);
  if (c.transparent) {
    // Shown over the white thread area or the window frame: the corners
    // around the round shapes must not paint a box.
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
      EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << "corner " << corner.x() << "," << corner.y();
    EXPECT_GT(opaque, w * h / 10) << "the subject itself must be drawn";
    EXPECT_LT(opaque, w * h);
  } else {
    EXPECT_EQ(opaque, w * h);
  }
}

INSTANTIATE_TEST_SUITE_P(Resources, Picture, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return CaseName(info.param.path); });

// The thread is drawn from window (118, 114); the hook sits at (107, 79), so
// the thread must leave the hook at its pixel (11, 35), the lowest point.
TEST(HookPicture, ThreadLeavesAtTheBottomCentre) {
  const QImage hook = Load(pictures::kHook);
  ASSERT_EQ(hook.size(), QSize(23, 37));
  EXPECT_TRUE(Opaque(hook, 11, 35));
  int lowest = -1;
  for (int y = 0; y < hook.height(); ++y) {
    for (int x = 0; x < hook.width(); ++x) {
      if (Opaque(hook, x, y)) lowest = y;
    }
  }
  EXPECT_GE(lowest, 35);
  double sumX = 0;
  int count = 0;
  for (int x = 0; x < hook.width(); ++x) {
    if (Opaque(hook, x, lowest)) {
      sumX += x;
      ++count;
    }
  }
  ASSERT_GT(count, 0);
  EXPECT_NEAR(sumX / count, 11.0, 1.5) << "the bottom of the hook is off the thread";
}

struct GreyCase {
  const char* path;
  int darkestAtMost;  // a shaded subject has a dark part ...
  int lightestAtLeast;  // ... and a light one
};

void PrintTo(const GreyCase& c, std::ostream* os) { *os << c.path; }

class ShadedGrey : public ::testing::TestWithParam<GreyCase> {};

TEST_P(ShadedGrey, IsGreyAndShaded) {
  const QImage image = Load(GetParam().path);
  ASSERT_FALSE(image.isNull());
  int darkest = 255, lightest = 0;
  QSet<int> levels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) != 255) continue;
      EXPECT_TRUE(Grey(p, 12)) << "colour at " << x << "," << y;
      darkest = std::min(darkest, qGray(p));
      lightest = std::max(lightest, qGray(p));
      levels.insert(qGray(p));
    }
  EXPECT_LE(darkest, GetParam().darkestAtMost);
  EXPECT_GE(lightest, GetParam().lightestAtLeast);
  EXPECT_GE(levels.size(), 8) << "flat, not shaded";
  // The centre is the body of the subject, not its highlight or rim.
  EXPECT_TRUE(Opaque(image, image.width() / 2, image.height() / 2));
  EXPECT_LT(qGray(image.pixel(image.width() / 2, image.height() / 2)), 160);
}

INSTANTIATE_TEST_SUITE_P(Resources, ShadedGrey,
                         ::testing::Values(GreyCase{pictures::kBall, 40, 200},
                                           GreyCase{pictures::kShadow, 150, 230}),
                         [](const auto& info) { return CaseName(info.param.path); });

TEST(ShadowPicture, IsDarkestInTheMiddleAndFadesOutwards) {
  const QImage shadow = Load(pictures::kShadow);
  ASSERT_EQ(shadow.size(), QSize(35, 20));
  const int cy = shadow.height() / 2;
  int previous = -1;
  // Along the long axis from the middle to the left rim the grey only lightens.
  for (int x = shadow.width() / 2; x >= 0; --x) {
    const QRgb p = shadow.pixel(x, cy);
    const int level = qAlpha(p) == 255 ? qGray(p) : 255;
    EXPECT_GE(level, previous) << "at x " << x;
    previous = level;
  }
  EXPECT_EQ(previous, 255);
}

TEST(WindowIcon, KeepsToSixteenColours) {
  const QImage icon = Load(pictures::kIcon32);
  ASSERT_EQ(icon.size(), QSize(32, 32));
  QSet<QRgb> colours;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x) colours.insert(icon.pixel(x, y));
  EXPECT_LE(colours.size(), 16);
  EXPECT_GE(colours.size(), 4);
}

}  // namespace

int main(int argc, char** argv) {
  // Decoding needs no screen; this also covers the test listing at build time.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  UseRuntimeDirBesideTheProgram(argv[0]);
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
