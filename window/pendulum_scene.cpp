#include "window/pendulum_scene.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "window/form_layout.h"
#include "window/layout_scale.h"
#include "window/scene_picture.h"

namespace form {

namespace {

QPoint ToDevice(QPoint inWindow, double ratio) {
  return {static_cast<int>(std::lround(inWindow.x() * ratio)), static_cast<int>(std::lround(inWindow.y() * ratio))};
}

}  // namespace

PendulumScene::PendulumScene(const QRect& threadArea, const QRect& bounds, QWidget* parent)
    : QWidget(parent), threadArea_(threadArea), bounds_(bounds) {
  // It paints every pixel of its own: nothing under it needs painting first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setGeometry(bounds_);
}

ScenePicture* PendulumScene::AddPicture(const ControlRow& row) {
  auto* picture = new ScenePicture(QPixmap(QString::fromLatin1(row.text)), row.geometry.topLeft(), row.port.picture, this);
  picture->setObjectName(QString::fromLatin1(row.name));
  picture->SetAccessibleName(QString::fromUtf8(row.accessibleName));
  pictures_.push_back(picture);
  return picture;
}

ScenePicture* PendulumScene::Find(lab::Picture picture) const {
  return *std::find_if(pictures_.begin(), pictures_.end(), [picture](const ScenePicture* p) { return p->Port() == picture; });
}

void PendulumScene::MovePicture(lab::Picture picture, QPoint at) {
  ScenePicture* p = Find(picture);
  if (p->At() == at) return;
  const double ratio = devicePixelRatioF();
  const QRect before = DeviceBounds(*p, ratio);
  p->MoveTo(at);
  const QRect after = DeviceBounds(*p, ratio);
  // One rectangle where the two overlap, as a step by a few pixels does.
  if (before.intersects(after)) {
    Repaint(before | after, ratio);
  } else {
    Repaint(before, ratio);
    Repaint(after, ratio);
  }
}

QPoint PendulumScene::PictureAt(lab::Picture picture) const { return Find(picture)->At(); }

void PendulumScene::Fill() {
  const double ratio = devicePixelRatioF();
  for (const Line& line : lines_) Repaint(DeviceBounds(line, ratio), ratio);
  lines_.clear();
}

void PendulumScene::DrawLine(QPoint from, QPoint to, QColor pen) {
  lines_.push_back({from, to, pen});
  const double ratio = devicePixelRatioF();
  Repaint(DeviceBounds(lines_.back(), ratio), ratio);
}

void PendulumScene::SetScale(double scale) {
  scale_ = scale;
  setGeometry(Scaled(bounds_, scale));
  update();
}

QRect PendulumScene::ThreadAreaGeometry() const { return Scaled(threadArea_, scale_); }

QPoint PendulumScene::DeviceEnd(QPoint inThreadArea, double ratio) const {
  // Rounded to the window's pixels first, as the pictures' places are, so
  // that the thread meets the ball.
  return ToDevice(Scaled(threadArea_.topLeft(), scale_) + Scaled(inThreadArea, scale_), ratio);
}

QRect PendulumScene::DeviceBounds(const Line& line, double ratio) const {
  // A one-pixel line lies within a pixel of its ends' rectangle.
  return QRect(DeviceEnd(line.from, ratio), DeviceEnd(line.to, ratio)).normalized().adjusted(-1, -1, 1, 1);
}

QRect PendulumScene::DeviceBounds(const ScenePicture& picture, double ratio) const {
  const QRect shown = picture.Geometry(scale_);
  return {ToDevice(shown.topLeft(), ratio), shown.size() * ratio};
}

void PendulumScene::Repaint(const QRect& device, double ratio) {
  // The window's pixels that hold those device pixels, grown to edges that
  // are whole device pixels: Qt maps each rectangle of a repaint to device
  // pixels on its own, and leaves none out between two such rectangles.
  const QRect inWindow(QPoint(static_cast<int>(std::floor(device.left() / ratio)),
                              static_cast<int>(std::floor(device.top() / ratio))),
                       QPoint(static_cast<int>(std::ceil((device.right() + 1) / ratio)) - 1,
                              static_cast<int>(std::ceil((device.bottom() + 1) / ratio)) - 1));
  update(DeviceAligned(inWindow, ratio).translated(-pos()));
}

void PendulumScene::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const double ratio = devicePixelRatioF();
  // From here on in the window's device pixels, wherever the painter paints
  // to (the window, or a grab of part of it).
  const QPoint inWindow = mapTo(window(), QPoint());
  const QTransform fromDevice(1 / ratio, 0, 0, 1 / ratio, -inWindow.x(), -inWindow.y());
  painter.setWorldTransform(fromDevice);
  const QTransform toDevice = fromDevice.inverted();
  // Rectangle by rectangle: a fill clipped to the whole region would go span
  // by span.
  for (const QRect& area : event->region()) {
    const QRect device = toDevice.mapRect(QRectF(area)).toAlignedRect();
    painter.setClipRect(device);
    painter.fillRect(device, Qt::white);
    for (const Line& line : lines_) {
      if (!DeviceBounds(line, ratio).intersects(device)) continue;
      painter.setPen(QPen(line.pen, 0));  // cosmetic: exactly one device pixel wide
      painter.drawLine(DeviceEnd(line.from, ratio), DeviceEnd(line.to, ratio));
    }
    for (const ScenePicture* picture : pictures_) {
      const QRect at = DeviceBounds(*picture, ratio);
      if (at.intersects(device)) painter.drawPixmap(at.topLeft(), picture->Shown(at.size()));
    }
  }
}

QImage PendulumScene::Image() const {
  QImage image(threadArea_.size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (const Line& line : lines_) {
    painter.setPen(QPen(line.pen, 0));
    painter.drawLine(line.from, line.to);
  }
  return image;
}

}  // namespace form
