/*
 * Presents the scene to assistive technology as a client area whose children are its pictures.
 * Children are numbered by the scene's own list, bottom to top, and an index holds only while that
 * list stays as it is.
 */
#include "window/scene_accessible.h"

#include <algorithm>

#include "window/pendulum_scene.h"
#include "window/scene_picture.h"

namespace form {

SceneAccessible::SceneAccessible(PendulumScene* scene) : QAccessibleWidget(scene, QAccessible::Client) {}

PendulumScene* SceneAccessible::Scene() const { return static_cast<PendulumScene*>(widget()); }

int SceneAccessible::childCount() const { return static_cast<int>(Scene()->Pictures().size()); }

QAccessibleInterface* SceneAccessible::child(int index) const {
  const auto& pictures = Scene()->Pictures();
  if (index < 0 || index >= static_cast<int>(pictures.size())) return nullptr;
  return QAccessible::queryAccessibleInterface(pictures[static_cast<std::size_t>(index)]);
}

int SceneAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto& pictures = Scene()->Pictures();
  // A null child is looked up as a null pointer rather than dereferenced.
  const auto found = std::find(pictures.begin(), pictures.end(), child ? child->object() : nullptr);
  return found == pictures.end() ? -1 : static_cast<int>(found - pictures.begin());
}

QAccessibleInterface* SceneAccessible::childAt(int x, int y) const {
  // The topmost picture there.
  for (int i = childCount() - 1; i >= 0; --i) {
    QAccessibleInterface* picture = child(i);
    if (picture && picture->rect().contains(x, y)) return picture;
  }
  return nullptr;
}

QRect SceneAccessible::rect() const {
  const QRect area = Scene()->ThreadAreaGeometry();
  // The area is in the coordinates of the scene's parent, so the parent maps it; mapping through
  // the scene would add the scene's own offset.
  return {Scene()->parentWidget()->mapToGlobal(area.topLeft()), area.size()};
}

}  // namespace form
