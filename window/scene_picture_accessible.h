#pragma once
// A picture of the pendulum's scene to screen readers: an image, a child of
// the scene, at its place on the screen.

#include <QAccessibleObject>

namespace form {

class ScenePicture;

class ScenePictureAccessible : public QAccessibleObject, public QAccessibleImageInterface {
 public:
  explicit ScenePictureAccessible(ScenePicture* picture);

  void* interface_cast(QAccessible::InterfaceType type) override;
  // The window it is shown in, whose screen maps its place to the server's.
  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override;
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::Graphic; }
  QAccessible::State state() const override;

  QString imageDescription() const override { return {}; }
  QSize imageSize() const override { return rect().size(); }
  QPoint imagePosition() const override { return rect().topLeft(); }

 private:
  ScenePicture* Picture() const;
};

}  // namespace form
