#include "assets/pictures.h"

#include <QImageReader>
#include <QResource>
#include <QString>

#include "assets/picture_blob.h"

namespace pictures {

const char kHook[] = ":/pictures/hook.gif";
const char kBall[] = ":/pictures/ball.gif";
const char kShadow[] = ":/pictures/shadow.gif";
const char kLogo[] = ":/pictures/logo.jpg";
const char kInstructions[] = ":/pictures/instructions.gif";
const char kIcon32[] = ":/pictures/icon-32.png";
const char kIcon48[] = ":/pictures/icon-48.png";

QImage Decoded(const char* path) {
  const QString picture = QString::fromLatin1(path);
  const QLatin1String prefix(":/pictures/");
  if (picture.startsWith(prefix)) {
    const QResource blob(QLatin1String(":/pictures/decoded/") + picture.mid(prefix.size()));
    if (blob.isValid() && blob.compressionAlgorithm() == QResource::NoCompression) {
      QImage image = FromBlob(blob.data(), blob.size());
      if (!image.isNull()) return image;
    }
  }
  return ToDrawingFormat(QImageReader(picture).read());
}

}  // namespace pictures
