#pragma once
// A picture as the resource file keeps it: decoded at build time, in the
// format the window draws it in, so that start-up decodes and converts
// nothing. Opaque grey pictures take a byte a pixel, the others the screen's
// 32-bit formats.
//
// Layout: a 16-byte header (magic, width and height as 16-bit, QImage format
// and bytes per line as 32-bit, all little-endian), then the rows, each
// padded to a multiple of 4 bytes.

#include <QByteArray>
#include <QImage>

namespace pictures {

// The picture converted to the format it is drawn in.
QImage ToDrawingFormat(QImage decoded);

QByteArray ToBlob(const QImage& picture);

// The picture a blob holds, or a null image if it holds none. Uses the data
// in place when its rows are aligned for QImage, so it must outlive the
// image; otherwise copies it.
QImage FromBlob(const uchar* data, qsizetype size);

}  // namespace pictures
