#include "window/key_preview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

KeyPreview::KeyPreview(QWidget* window) : QObject(window), window_(window) { qApp->installEventFilter(this); }

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // A key event travels up from the focused control; preview it once,
    // there, and only for this window (a message box has keys of its own).
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_;
    if (widget == target && widget->window() == window_) emit keyPressed(*static_cast<QKeyEvent*>(event));
  }
  return false;
}
