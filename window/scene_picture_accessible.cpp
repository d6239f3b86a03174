/*
 * Describes one picture of the scene as an image without children. The picture holds only its
 * layout position and name, so scale, window and visibility are fetched from the scene, its parent
 * object, at each call.
 */
#include "window/scene_picture_accessible.h"

#include <QWidget>
#include <QWindow>

#include "window/pendulum_scene.h"
#include "window/scene_picture.h"

namespace form {

namespace {

// The cast is unchecked: a picture must have the scene as its QObject parent.
const PendulumScene& SceneOf(const ScenePicture& picture) { return *static_cast<const PendulumScene*>(picture.parent()); }

}  // namespace

ScenePictureAccessible::ScenePictureAccessible(ScenePicture* picture) : QAccessibleObject(picture) {}

ScenePicture* ScenePictureAccessible::Picture() const { return static_cast<ScenePicture*>(object()); }

void* ScenePictureAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The cast to the image base comes before the conversion to void*, since that base lies at
  // another address than the object's first one.
  if (type == QAccessible::ImageInterface) return static_cast<QAccessibleImageInterface*>(this);
  return QAccessibleObject::interface_cast(type);
}

QWindow* ScenePictureAccessible::window() const { return SceneOf(*Picture()).window()->windowHandle(); }

QAccessibleInterface* ScenePictureAccessible::parent() const { return QAccessible::queryAccessibleInterface(Picture()->parent()); }

QString ScenePictureAccessible::text(QAccessible::Text t) const {
  return t == QAccessible::Name ? Picture()->AccessibleName() : QString();
}

QRect ScenePictureAccessible::rect() const {
  const PendulumScene& scene = SceneOf(*Picture());
  const QRect shown = Picture()->Geometry(scene.Scale());
  return {scene.parentWidget()->mapToGlobal(shown.topLeft()), shown.size()};
}

QAccessible::State ScenePictureAccessible::state() const {
  QAccessible::State state;
  state.invisible = !SceneOf(*Picture()).isVisible();
  return state;
}

}  // namespace form
