#include "window/speed_button.h"

#include <QKeyEvent>

namespace form {

SpeedButton::SpeedButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
  setFocusPolicy(Qt::TabFocus);
}

void SpeedButton::keyPressEvent(QKeyEvent* event) {
  // Outside a dialog Qt's push button leaves Enter alone.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace form
