#pragma once
// The pendulum's scene: the thread area with the hook, the thread, the ball
// and its shadow, and the stand's floor below it, drawn by one widget.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <vector>

#include "lab/window_port.h"

namespace form {

struct ControlRow;
class ScenePicture;

// Lines drawn on the thread area stay until the next fill. The scene paints
// in the window's device pixels, each thing at whole device pixels, and a
// change repaints where the thing was and is, in rectangles whose edges are
// whole device pixels too: nothing of it can stay behind at any scale.
class PendulumScene : public QWidget {
  Q_OBJECT

 public:
  // `threadArea` and `bounds` (what it paints, the thread area within it)
  // in the layout's pixels, in the window.
  PendulumScene(const QRect& threadArea, const QRect& bounds, QWidget* parent);

  // A picture over the thread area, above those added before, at its place
  // in the layout.
  ScenePicture* AddPicture(const ControlRow& row);
  const std::vector<ScenePicture*>& Pictures() const { return pictures_; }
  // Moves a picture to `at`, its top left in the window's layout pixels.
  void MovePicture(lab::Picture picture, QPoint at);
  QPoint PictureAt(lab::Picture picture) const;

  // Lines and ends in the thread area's layout pixels.
  void Fill();
  void DrawLine(QPoint from, QPoint to, QColor pen);
  // Places it and its pictures at `scale` of the layout.
  void SetScale(double scale);
  double Scale() const { return scale_; }
  // The thread area in the window, at the scale.
  QRect ThreadAreaGeometry() const;
  // The lines drawn on the thread area in the layout's pixels, as a bitmap
  // of its size there; the pictures left out.
  QImage Image() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Line {
    QPoint from;
    QPoint to;
    QColor pen;
  };
  ScenePicture* Find(lab::Picture picture) const;
  // In the window's device pixels.
  QPoint DeviceEnd(QPoint inThreadArea, double ratio) const;
  QRect DeviceBounds(const Line& line, double ratio) const;
  QRect DeviceBounds(const ScenePicture& picture, double ratio) const;
  // Repaints what covers `device`, a rectangle in the window's device pixels.
  void Repaint(const QRect& device, double ratio);

  const QRect threadArea_;
  const QRect bounds_;
  std::vector<ScenePicture*> pictures_;  // bottom to top
  std::vector<Line> lines_;              // since the last fill
  double scale_ = 1.0;
};

}  // namespace form
