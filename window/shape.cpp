#include "window/shape.h"

#include <QPaintEvent>
#include <QPainter>

namespace form {

Shape::Shape(QColor border, QWidget* parent) : QWidget(parent), border_(border) {
  // It paints every pixel of its own: nothing under it needs painting first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Shape::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  painter.fillRect(area, palette().color(QPalette::Base));
  // The border only where the repaint comes near it (its device pixels may
  // reach into the next row at a fractional scale).
  if (!rect().adjusted(2, 2, -2, -2).contains(area)) {
    painter.setPen(border_);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

}  // namespace form
