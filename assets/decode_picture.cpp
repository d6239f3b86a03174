// Build step: decodes one of the pictures with Qt's image readers and writes
// it as the resource file keeps it.
//
// usage: decode_picture PICTURE BLOB

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <cstdio>

#include "assets/picture_blob.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: decode_picture PICTURE BLOB\n");
    return 2;
  }
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  const QByteArray blob = pictures::ToBlob(pictures::ToDrawingFormat(reader.read()));
  if (blob.isEmpty()) {
    std::fprintf(stderr, "decode_picture: %s: %s\n", argv[1], qPrintable(reader.errorString()));
    return 1;
  }
  QFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly) || out.write(blob) != blob.size() || !out.flush()) {
    std::fprintf(stderr, "decode_picture: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
