/*
 * Keeps a highlight ring around the focused control. The application's focus signal chooses the
 * target, and an event filter on it places the ring again when it moves, resizes, shows or hides.
 * Painting fills the whole rectangle and relies on the mask for the ring's shape.
 */
#include "window/focus_mark.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace form {

FocusMark::FocusMark(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("FocusMark"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
}

void FocusMark::Follow(QWidget* focused) {
  if (target_) target_->removeEventFilter(this);
  // Direct children alone qualify, since Place uses the target's geometry as coordinates in the
  // shared parent.
  target_ = focused && focused->parentWidget() == parentWidget() ? focused : nullptr;
  if (!target_) {
    hide();
    return;
  }
  target_->installEventFilter(this);
  Place();
}

void FocusMark::Place() {
  if (!target_->isVisible()) {
    hide();
    return;
  }
  // A 35 by 29 control at (520, 380) gives a 39 by 33 rectangle at (518, 378).
  const QRect outer = target_->geometry().adjusted(-kWidth, -kWidth, kWidth, kWidth);
  setGeometry(outer);
  const QRect local = outer.translated(-outer.topLeft());
  // Only the ring is this widget's: the control shows through, untouched.
  setMask(QRegion(local).subtracted(QRegion(local.adjusted(kWidth, kWidth, -kWidth, -kWidth))));
  show();
  raise();
}

bool FocusMark::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        Place();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FocusMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Highlight));
}

}  // namespace form
