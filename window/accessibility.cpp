/*
 * Plugs the window into Qt's accessibility layer. Once installed, the factory is called by Qt
 * whenever it needs a widget's interface, and picks one by the widget's type. Throttling of text
 * changes is separate: it goes to one shared thinner.
 */
#include "window/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

#include "window/announcement.h"
#include "window/field.h"
#include "window/field_accessible.h"
#include "window/instructions_accessible.h"
#include "window/pendulum_scene.h"
#include "window/scene_accessible.h"
#include "window/scene_picture.h"
#include "window/scene_picture_accessible.h"
#include "window/scroll_box.h"
#include "window/text_update_thinner.h"
#include "window/up_down.h"
#include "window/up_down_accessible.h"

namespace form {

namespace {

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (auto* spinner = qobject_cast<UpDown*>(object)) return new UpDownAccessible(spinner);
  if (auto* field = qobject_cast<Field*>(object)) return new FieldAccessible(field);
  if (auto* news = qobject_cast<Announcement*>(object)) return new QAccessibleWidget(news, QAccessible::Notification);
  if (auto* scene = qobject_cast<PendulumScene*>(object)) return new SceneAccessible(scene);
  if (auto* viewer = qobject_cast<ScrollBox*>(object)) return new InstructionsAccessible(viewer);
  if (auto* picture = qobject_cast<ScenePicture*>(object)) return new ScenePictureAccessible(picture);
  auto* widget = qobject_cast<QWidget*>(object);
  // Qt asks first with the object's own class name, then with each base class's, so a derived
  // window gets here only if nothing claimed its more specific names.
  if (widget && widget->isWindow() && className == QLatin1String("QWidget")) {
    return new QAccessibleWidget(widget, QAccessible::Window);
  }
  // Null declines: Qt goes on to other factories and base class names.
  return nullptr;
}

}  // namespace

void InstallAccessibleFactories() { QAccessible::installFactory(Factory); }

void ThinTextUpdates(QWidget* field, std::chrono::milliseconds interval) {
  // Unchecked cast: `field` must be a QLineEdit.
  TextUpdateThinner::Instance().Add(static_cast<QLineEdit*>(field), interval);
}

}  // namespace form
