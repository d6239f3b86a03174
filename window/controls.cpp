#include "window/controls.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

namespace form {

Shape::Shape(QColor border, QWidget* parent) : QWidget(parent), border_(border) {}

void Shape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(border_);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

ThreadCanvas::ThreadCanvas(QSize size, QWidget* parent) : QWidget(parent), image_(size, QImage::Format_RGB32) {
  image_.fill(Qt::white);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ThreadCanvas::Fill() {
  if (drawn_.isEmpty()) return;  // already white
  // Only where lines are: the rest is white already.
  QPainter(&image_).fillRect(drawn_, Qt::white);
  update(drawn_);
  drawn_ = {};
}

void ThreadCanvas::DrawLine(QPoint from, QPoint to, QColor pen) {
  QPainter painter(&image_);
  painter.setPen(QPen(pen, 0));  // cosmetic: exactly one pixel wide
  painter.drawLine(from, to);
  const QRect covered = QRect(from, to).normalized().adjusted(-1, -1, 1, 1);
  drawn_ |= covered;
  update(covered);
}

void ThreadCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // One plain copy per rectangle; a single draw over the whole region would
  // be clipped span by span, spread over threads.
  for (const QRect& r : event->region()) {
    painter.setClipRect(r);
    painter.drawImage(r, image_, r);
  }
}

namespace {

// Screen readers announce the spinner as a spin button with its value.
class UpDownAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit UpDownAccessible(UpDown* spinner) : QAccessibleWidget(spinner, QAccessible::SpinBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QVariant currentValue() const override { return Spinner()->Position(); }
  // Setting the value is the user's change, step by step as with the arrows.
  void setCurrentValue(const QVariant& value) override { Spinner()->StepBy(value.toInt() - Spinner()->Position()); }
  QVariant maximumValue() const override { return Spinner()->Maximum(); }
  QVariant minimumValue() const override { return Spinner()->Minimum(); }
  QVariant minimumStepSize() const override { return 1; }

 private:
  UpDown* Spinner() const { return static_cast<UpDown*>(widget()); }
};

QAccessibleInterface* UpDownAccessibleFactory(const QString&, QObject* object) {
  if (auto* spinner = qobject_cast<UpDown*>(object)) return new UpDownAccessible(spinner);
  return nullptr;
}

}  // namespace

UpDown::UpDown(int minimum, int maximum, int position, QWidget* parent)
    : QWidget(parent),
      minimum_(minimum),
      maximum_(maximum),
      position_(position),
      up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
  static const bool factoryInstalled = (QAccessible::installFactory(UpDownAccessibleFactory), true);
  Q_UNUSED(factoryInstalled);
  setFocusPolicy(Qt::StrongFocus);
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
}

void UpDown::SetBuddy(QLineEdit* buddy) {
  buddy_ = buddy;
  buddy_->installEventFilter(this);
  ShowPosition();
}

void UpDown::SetPosition(int position) {
  position_ = std::clamp(position, minimum_, maximum_);
  ShowPosition();
}

void UpDown::StepBy(int steps) {
  if (!isEnabled()) return;  // a disabled spinner takes no change, from anywhere
  const int next = std::clamp(position_ + steps, minimum_, maximum_);
  if (next == position_) return;  // at the end of the range nothing runs
  position_ = next;
  ShowPosition();
  emit changed();
}

void UpDown::ShowPosition() {
  if (buddy_) buddy_->setText(QString::number(position_));
  if (QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, position_);
    QAccessible::updateAccessibility(&event);
  }
}

bool UpDown::HandleArrowKey(QKeyEvent* event) {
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
    return HandleArrowKey(static_cast<QKeyEvent*>(event));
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
