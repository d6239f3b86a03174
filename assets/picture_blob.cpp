/*
 * Turns a decoded picture into a flat block of bytes and back. On the writing side ToDrawingFormat
 * settles the pixel format and ToBlob puts the header and rows behind each other; FromBlob checks
 * that header against the byte count and wraps the rows in a QImage. Stored names the formats both
 * directions accept, so a format added to one side has to be added there too. Failure is reported
 * by an empty array or a null image.
 */
#include "assets/picture_blob.h"

#include <QtEndian>
#include <cstring>

namespace pictures {
namespace {

constexpr char kMagic[4] = {'P', 'L', 'P', 'X'};
constexpr qsizetype kHeaderSize = 16;

// The picture at one byte a pixel if every pixel of it is grey, else a null
// image. Qt's own conversion would not say whether colour was lost.
QImage GreyOnly(const QImage& rgb32) {
  QImage grey(rgb32.size(), QImage::Format_Grayscale8);
  if (grey.isNull()) return grey;
  for (int y = 0; y < rgb32.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(rgb32.constScanLine(y));
    uchar* to = grey.scanLine(y);
    for (int x = 0; x < rgb32.width(); ++x) {
      const QRgb p = from[x];
      // The first coloured pixel ends the scan, so the null result means colour would be lost.
      if (qRed(p) != qBlue(p) || qGreen(p) != qBlue(p)) return {};
      to[x] = static_cast<uchar>(qBlue(p));
    }
  }
  return grey;
}

bool Stored(QImage::Format format) {
  return format == QImage::Format_Grayscale8 || format == QImage::Format_RGB32 ||
         format == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

QImage ToDrawingFormat(QImage decoded) {
  if (decoded.isNull()) return decoded;
  // Alpha is tested first because GreyOnly compares colours only and would drop the transparency
  // of a grey picture.
  if (decoded.hasAlphaChannel()) return std::move(decoded).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage rgb32 = std::move(decoded).convertToFormat(QImage::Format_RGB32);
  QImage grey = GreyOnly(rgb32);
  return grey.isNull() ? rgb32 : grey;
}

QByteArray ToBlob(const QImage& picture) {
  if (picture.isNull() || !Stored(picture.format()) || picture.width() > 0xffff || picture.height() > 0xffff) {
    return {};
  }
  const qsizetype row = picture.width() * picture.depth() / 8;
  // Rounds up to a multiple of 4: a grey row of 27 pixels takes 27 bytes and gets a stride of 28,
  // while 27 pixels of 32 bits take 108 and stay at 108.
  const qsizetype stride = (row + 3) / 4 * 4;
  // The zero fill gives the padding a fixed value, since the loop below copies just the pixel
  // bytes of a row.
  QByteArray blob(kHeaderSize + stride * picture.height(), '\0');
  auto* out = reinterpret_cast<uchar*>(blob.data());
  std::memcpy(out, kMagic, sizeof kMagic);
  qToLittleEndian<quint16>(static_cast<quint16>(picture.width()), out + 4);
  qToLittleEndian<quint16>(static_cast<quint16>(picture.height()), out + 6);
  qToLittleEndian<quint32>(static_cast<quint32>(picture.format()), out + 8);
  qToLittleEndian<quint32>(static_cast<quint32>(stride), out + 12);
  for (int y = 0; y < picture.height(); ++y) {
    std::memcpy(out + kHeaderSize + y * stride, picture.constScanLine(y), static_cast<std::size_t>(row));
  }
  return blob;
}

QImage FromBlob(const uchar* data, qsizetype size) {
  if (!data || size < kHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) return {};
  const int width = qFromLittleEndian<quint16>(data + 4);
  const int height = qFromLittleEndian<quint16>(data + 6);
  const auto format = static_cast<QImage::Format>(qFromLittleEndian<quint32>(data + 8));
  const qsizetype stride = qFromLittleEndian<quint32>(data + 12);
  // The size must match exactly, so a truncated blob or one with trailing bytes gives a null image
  // before a pixel is read.
  if (!Stored(format) || width == 0 || height == 0 || stride % 4 != 0 ||
      stride < qsizetype(width) * (format == QImage::Format_Grayscale8 ? 1 : 4) ||
      size != kHeaderSize + stride * height) {
    return {};
  }
  const uchar* pixels = data + kHeaderSize;
  const QImage inPlace(pixels, width, height, stride, format);
  if (reinterpret_cast<quintptr>(pixels) % 4 == 0) return inPlace;
  return inPlace.copy();
}

}  // namespace pictures
