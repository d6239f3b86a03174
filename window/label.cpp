/*
 * Hands painting to Qt at scale 1 and otherwise draws the text through a scaled painter; a changed
 * scale only schedules a repaint, leaving the widget's geometry alone.
 */
#include "window/label.h"

#include <QPainter>
#include <QStyle>

namespace form {

Label::Label(QSize size, QWidget* parent) : QLabel(parent), logicalSize_(size) {}

void Label::SetScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  update();
}

void Label::paintEvent(QPaintEvent* event) {
  if (scale_ == 1.0) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  painter.scale(scale_, scale_);
  // As Qt's label draws a plain text without frame, margin or indent.
  int flags = QStyle::visualAlignment(layoutDirection(), alignment());
  if (wordWrap()) flags |= Qt::TextWordWrap;
  // The unscaled size, as the painter already scales: at 0.5 a width of 100 covers 50 pixels,
  // where the widget's own rectangle would shrink twice.
  style()->drawItemText(&painter, QRect(QPoint(), logicalSize_), flags, palette(), isEnabled(), text(),
                        foregroundRole());
}

}  // namespace form
