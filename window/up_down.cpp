#include "window/up_down.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <utility>

#include "window/accessibility.h"
#include "window/announcement.h"

namespace form {

namespace {

// Held keys repeat some 30 times a second: the changes of a burst are told
// at its first one and once it has been quiet this long.
constexpr std::chrono::milliseconds kSettle(250);

}  // namespace

UpDown::UpDown(int minimum, int maximum, int position, QWidget* parent)
    : QWidget(parent),
      minimum_(minimum),
      maximum_(maximum),
      position_(position),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)),
      told_(new Announcement(this)),
      settle_(new QTimer(this)) {
  setFocusPolicy(Qt::StrongFocus);
  settle_->setSingleShot(true);
  settle_->setInterval(kSettle);
  connect(settle_, &QTimer::timeout, this, &UpDown::TellPending);
  for (QToolButton* button : {up_, down_}) {
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
  }
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  up_->setAccessibleName(QStringLiteral("больше"));
  down_->setAccessibleName(QStringLiteral("меньше"));
  connect(up_, &QToolButton::clicked, this, [this] { StepBy(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { StepBy(-1); });
  // A new press at the end of the range is told again; its repeats are not.
  for (QToolButton* button : {up_, down_}) connect(button, &QToolButton::pressed, this, [this] { limitTold_ = false; });
}

void UpDown::SetBuddy(QLineEdit* buddy) {
  buddy_ = buddy;
  buddy_->installEventFilter(this);
  // Its text is told through the spinner; its caret, moved by each new
  // text, would be taken for the pupil's own move and its line read out.
  ThinTextUpdates(buddy_, kSettle);
  ShowPosition();
}

void UpDown::SetPosition(int position) {
  position_ = std::clamp(position, minimum_, maximum_);
  ShowPosition();
}

void UpDown::StepBy(int steps) {
  if (!isEnabled() || steps == 0) return;  // a disabled spinner takes no change, from anywhere
  const int next = std::clamp(position_ + steps, minimum_, maximum_);
  if (next == position_) {
    // At the end of the range nothing runs; a blind pupil hears why, once a
    // press however long it is held.
    if (!limitTold_) {
      // The limit names the value: what a burst that ran into it left to tell.
      valuePending_ = newsPending_ = false;
      told_->Announce(QString::fromUtf8(steps > 0 ? "Наибольшее значение %1" : "Наименьшее значение %1").arg(next));
    }
    limitTold_ = true;
    return;
  }
  limitTold_ = false;
  position_ = next;
  ShowStep();
  emit changed();
}

void UpDown::ShowPosition() {
  if (buddy_) buddy_->setText(QString::number(position_));
  valuePending_ = true;
  TellPending();
}

void UpDown::ShowStep() {
  if (buddy_) buddy_->setText(QString::number(position_));
  valuePending_ = true;
  newsPending_ = newsPending_ || fromBuddy_;
  const bool inBurst = settle_->isActive();
  settle_->start();
  if (!inBurst) TellPending();
}

void UpDown::TellPending() {
  if (std::exchange(valuePending_, false) && QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, position_);
    QAccessible::updateAccessibility(&event);
  }
  // A screen reader takes the read-only field's new text for a lost
  // selection, or says nothing: the value is told as the spinner's own is.
  if (std::exchange(newsPending_, false)) told_->Announce(QString::number(position_));
}

bool UpDown::HandleArrowKey(QKeyEvent* event) {
  if (!event->isAutoRepeat()) limitTold_ = false;
  switch (event->key()) {
    case Qt::Key_Up:
      StepBy(+1);
      return true;
    case Qt::Key_Down:
      StepBy(-1);
      return true;
    default:
      return false;
  }
}

void UpDown::keyPressEvent(QKeyEvent* event) {
  if (!HandleArrowKey(event)) QWidget::keyPressEvent(event);
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buddy_ && buddy_ && event->type() == QEvent::KeyPress) {
    fromBuddy_ = true;
    const bool handled = HandleArrowKey(static_cast<QKeyEvent*>(event));
    fromBuddy_ = false;
    return handled;
  }
  return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int half = height() / 2;
  up_->setGeometry(0, 0, width(), half);
  down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace form
