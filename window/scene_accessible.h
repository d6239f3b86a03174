#pragma once
// What screen readers are told of the pendulum's scene: the thread area, and
// its pictures as its children.

#include <QAccessibleWidget>

namespace form {

class PendulumScene;

class SceneAccessible : public QAccessibleWidget {
 public:
  explicit SceneAccessible(PendulumScene* scene);

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  // The thread area's, which the scene paints with the floor below it.
  QRect rect() const override;

 private:
  PendulumScene* Scene() const;
};

}  // namespace form
