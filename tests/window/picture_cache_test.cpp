// The picture cache hands out the same pictures Qt's readers decode, whether
// a preload decoded them on its workers or Take decodes them on the spot.

#include <QImage>
#include <QImageReader>
#include <QString>

#include <gtest/gtest.h>

#include "assets/pictures.h"
#include "window/picture_cache.h"

namespace {

// Each picture is fetched with pictures::Take and compared with a reference that QImageReader
// decodes afresh from the same path. The tests differ mainly in whether a Preload object is alive
// while Take is called, and the result has to be the same either way. The rest covers a second
// take, the pixel formats and an unknown path.
const char* const kWindowPictures[] = {pictures::kHook, pictures::kBall,         pictures::kShadow,
                                       pictures::kLogo, pictures::kInstructions, pictures::kIcon32};

// Images in different formats do not compare equal even when they look alike, so both sides are
// brought to one format first.
QImage Premultiplied(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

QImage Reference(const char* path) { return QImageReader(QString::fromLatin1(path)).read(); }

// A failed assertion returns from this helper only, so a caller's loop goes on to the next
// picture. Both null checks come before the comparison because two null images would compare
// equal.
void ExpectSamePicture(const char* path, const QImage& taken) {
  SCOPED_TRACE(path);
  const QImage reference = Reference(path);
  ASSERT_FALSE(reference.isNull());
  ASSERT_FALSE(taken.isNull());
  EXPECT_EQ(taken.size(), reference.size());
  EXPECT_EQ(Premultiplied(taken), Premultiplied(reference)) << "the same pixels";
}

TEST(PictureCache, WithoutAPreloadEachPictureIsDecodedOnTheSpot) {
  for (const char* path : kWindowPictures) ExpectSamePicture(path, pictures::Take(path));
}

TEST(PictureCache, APreloadHandsOutTheSamePictures) {
  // Named so that it lives to the end of the test; a temporary would be gone before the first
  // Take.
  pictures::Preload preload;
  for (const char* path : kWindowPictures) ExpectSamePicture(path, pictures::Take(path));
}

TEST(PictureCache, APictureTakenTwiceIsDecodedAgain) {
  pictures::Preload preload;
  const QImage first = pictures::Take(pictures::kBall);
  ExpectSamePicture(pictures::kBall, pictures::Take(pictures::kBall));
  // Checked after the second take, to show that it left the first image intact.
  ExpectSamePicture(pictures::kBall, first);
}

TEST(PictureCache, PicturesComeInTheFormatTheyAreDrawnIn) {
  pictures::Preload preload;
  // Grey text on white: a byte a pixel.
  EXPECT_EQ(pictures::Take(pictures::kInstructions).format(), QImage::Format_Grayscale8);
  // The logo has no transparency and needs no alpha channel, unlike the ball and the icon below.
  EXPECT_EQ(pictures::Take(pictures::kLogo).format(), QImage::Format_RGB32);
  EXPECT_EQ(pictures::Take(pictures::kBall).format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(pictures::Take(pictures::kIcon32).format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(PictureCache, AMissingPictureIsANullImage) {
  pictures::Preload preload;
  EXPECT_TRUE(pictures::Take(":/pictures/no-such-picture.gif").isNull());
}

}  // namespace
