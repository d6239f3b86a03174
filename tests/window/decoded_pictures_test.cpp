// The pictures the window shows come decoded at build time: they must hold
// the pixels Qt's readers decode from the pictures themselves, in the format
// they are drawn in.

#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QResource>
#include <QString>

#include <gtest/gtest.h>

#include "assets/picture_blob.h"
#include "assets/pictures.h"

namespace {

// One shown picture: its resource path and the pixel format its decoded copy must arrive in, so
// that drawing needs no conversion.
struct Case {
  const char* path;
  QImage::Format format;
};

// The first two tests walk this table. A picture listed here needs its build-time copy under
// decoded/, or the second test fails; kIcon48 has none and is left to the fallback test.
const Case kShown[] = {
    {pictures::kHook, QImage::Format_ARGB32_Premultiplied},
    {pictures::kBall, QImage::Format_ARGB32_Premultiplied},
    {pictures::kShadow, QImage::Format_ARGB32_Premultiplied},
    {pictures::kLogo, QImage::Format_RGB32},
    // Grey text on white: a byte a pixel.
    {pictures::kInstructions, QImage::Format_Grayscale8},
    {pictures::kIcon32, QImage::Format_ARGB32_Premultiplied},
};

// QImage counts images of different formats as unequal, so both sides are brought to one format
// before their pixels are compared. Premultiplying also clears the colour hidden under fully
// transparent pixels, which nobody sees.
QImage Premultiplied(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

TEST(DecodedPictures, HoldThePixelsOfThePicturesInTheFormatTheyAreDrawnIn) {
  for (const Case& c : kShown) {
    SCOPED_TRACE(c.path);
    const QImage reference = QImageReader(QString::fromLatin1(c.path)).read();
    ASSERT_FALSE(reference.isNull());
    const QImage decoded = pictures::Decoded(c.path);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.format(), c.format);
    EXPECT_EQ(decoded.size(), reference.size());
    EXPECT_EQ(Premultiplied(decoded), Premultiplied(reference)) << "the same pixels";
  }
}

TEST(DecodedPictures, AreCompiledInUncompressed) {
  for (const Case& c : kShown) {
    // The copy's path follows from the picture's own: ":/pictures/x" becomes
    // ":/pictures/decoded/x".
    const QString path = QString::fromLatin1(c.path).replace(QLatin1String(":/pictures/"),
                                                             QLatin1String(":/pictures/decoded/"));
    const QResource blob(path);
    ASSERT_TRUE(blob.isValid()) << qPrintable(path);
    // A compressed resource would hand out its packed bytes through data(), and FromBlob below
    // reads those bytes directly.
    EXPECT_EQ(blob.compressionAlgorithm(), QResource::NoCompression) << qPrintable(path);
    EXPECT_FALSE(pictures::FromBlob(blob.data(), blob.size()).isNull()) << qPrintable(path);
  }
}

// Decoded must still deliver when there is no ready copy, in the drawing format as well, and
// answer a path that does not exist with a null image.
TEST(DecodedPictures, APictureWithoutABuildTimeCopyIsDecodedNow) {
  const QImage icon = pictures::Decoded(pictures::kIcon48);
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(icon.size(), QSize(48, 48));
  EXPECT_EQ(icon.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_TRUE(pictures::Decoded(":/pictures/no-such-picture.gif").isNull());
}

TEST(PictureBlob, RoundTripsEachStoredFormatWithUnevenRows) {
  for (const QImage::Format format :
       {QImage::Format_Grayscale8, QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    QImage picture(5, 3, format);  // 5 grey bytes a row: padded in the blob
    // Columns run 0, 40, 80, 120, 160 with equal, opaque channels, so neither the grey nor the
    // premultiplied format loses anything and the comparison can be exact.
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(40 * x, 40 * x, 40 * x));
    const QByteArray blob = pictures::ToBlob(picture);
    ASSERT_FALSE(blob.isEmpty());
    const QImage back = pictures::FromBlob(reinterpret_cast<const uchar*>(blob.constData()), blob.size());
    EXPECT_EQ(back.format(), format);
    EXPECT_EQ(back, picture);
  }
}

TEST(PictureBlob, RejectsWhatIsNoBlob) {
  const QByteArray garbage("not a picture at all, not at all");
  EXPECT_TRUE(pictures::FromBlob(reinterpret_cast<const uchar*>(garbage.constData()), garbage.size()).isNull());
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QByteArray blob = pictures::ToBlob(picture);
  // The start of the blob is intact here, so the length has to be checked against the picture's
  // size to notice the missing byte.
  blob.chop(1);  // cut short
  EXPECT_TRUE(pictures::FromBlob(reinterpret_cast<const uchar*>(blob.constData()), blob.size()).isNull());
  EXPECT_TRUE(pictures::ToBlob(picture.convertToFormat(QImage::Format_Indexed8)).isEmpty())
      << "only the formats the window draws in";
}

TEST(PictureBlob, KeepsGreyOnlyForGreyPictures) {
  QImage grey(2, 2, QImage::Format_RGB32);
  grey.fill(qRgb(17, 17, 17));
  EXPECT_EQ(pictures::ToDrawingFormat(grey).format(), QImage::Format_Grayscale8);
  QImage tinted = grey;
  // One blue step in one pixel must be enough to keep colour: qGray(17, 17, 18) is still 17, so a
  // grey copy would silently lose it.
  tinted.setPixel(1, 1, qRgb(17, 17, 18));
  EXPECT_EQ(pictures::ToDrawingFormat(tinted).format(), QImage::Format_RGB32);
  EXPECT_EQ(pictures::ToDrawingFormat(tinted), tinted);
}

}  // namespace
