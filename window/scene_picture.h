#pragma once
// A picture of the pendulum's scene: the hook, the ball or its shadow. It is
// no widget (the scene paints it), but keeps a control's name, place and
// accessible object.

#include <QObject>
#include <QPixmap>
#include <QRect>
#include <optional>

#include "lab/window_port.h"

namespace form {

class ScenePicture : public QObject {
  Q_OBJECT

 public:
  ScenePicture(const QPixmap& pixmap, QPoint at, std::optional<lab::Picture> port, QObject* scene);

  std::optional<lab::Picture> Port() const { return port_; }
  // What a screen reader says.
  QString AccessibleName() const { return accessibleName_; }
  void SetAccessibleName(const QString& name) { accessibleName_ = name; }
  // Its top left in the layout's pixels, where the logic put it.
  QPoint At() const { return at_; }
  void MoveTo(QPoint at) { at_ = at; }
  // Its place in the window at `scale`, as a picture control's would be.
  QRect Geometry(double scale) const;
  // The picture at its size in device pixels, scaled smoothly once for each
  // size, as Qt's label scales a picture.
  const QPixmap& Shown(QSize device) const;

 private:
  const QPixmap pixmap_;
  QPoint at_;
  const std::optional<lab::Picture> port_;
  QString accessibleName_;
  mutable QPixmap scaled_;
};

}  // namespace form
