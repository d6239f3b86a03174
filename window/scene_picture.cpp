/*
 * Holds a picture at its layout position and gives its scaled place and pixmap.
 */
#include "window/scene_picture.h"

#include <QImage>

#include "window/layout_scale.h"

namespace form {

ScenePicture::ScenePicture(const QPixmap& pixmap, QPoint at, std::optional<lab::Picture> port, QObject* scene)
    : QObject(scene), pixmap_(pixmap), at_(at), port_(port) {}

QRect ScenePicture::Geometry(double scale) const { return {Scaled(at_, scale), Scaled(pixmap_.size(), scale)}; }

const QPixmap& ScenePicture::Shown(QSize device) const {
  if (device == pixmap_.size()) return pixmap_;
  // One scaled copy is kept: another size replaces it, and the reference returned earlier then
  // shows the new one.
  if (scaled_.size() != device) {
    scaled_ = QPixmap::fromImage(pixmap_.toImage().scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  return scaled_;
}

}  // namespace form
