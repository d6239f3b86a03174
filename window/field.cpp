#include "window/field.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

#include "window/layout_scale.h"

namespace form {

Field::Field(const QString& text, QSize size, QWidget* parent) : QLineEdit(text, parent), logicalSize_(size) {}

namespace {

// Qt's text box keeps its text 2 pixels off the sides of its contents and 1
// off the top and bottom.
constexpr QMargins kFieldMargins(2, 1, 2, 1);

}  // namespace

void Field::SetScale(double scale, const QFont& laidOut) {
  laidOut_ = laidOut;
  scale_ = scale;
  QFont shown = laidOut;
  // Whole pixels, as Qt would round a fractional size to anyway.
  shown.setPixelSize(std::max(1, Scaled(laidOut.pixelSize(), scale)));
  setFont(shown);
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const QMargins inset = kFieldMargins + frame;
  setTextMargins(Scaled(inset, scale) - inset);
  update();
}

void Field::DrawPanel(QPainter& painter) {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  const qreal ratio = devicePixelRatioF();
  const Look look{panel.state, size(), ratio, palette().cacheKey(), style()};
  if (look != look_) {
    look_ = look;
    panel_ = QPixmap(size() * ratio);
    panel_.setDevicePixelRatio(ratio);
    // On the box's own ground where it fills it: then a plain copy.
    panel_.fill(autoFillBackground() ? palette().color(backgroundRole()) : QColor(Qt::transparent));
    QPainter onPanel(&panel_);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &onPanel, this);
  }
  painter.drawPixmap(0, 0, panel_);
}

void Field::paintEvent(QPaintEvent* event) {
  // Qt's own drawing where there is more to show than a text: the cursor and
  // what is selected.
  if (!isReadOnly() || (scale_ == 1.0 && hasSelectedText())) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  DrawPanel(painter);
  // The text where Qt's box of the layout's size puts it, scaled.
  QStyleOptionFrame laidOut;
  initStyleOption(&laidOut);
  laidOut.rect = QRect(QPoint(), logicalSize_);
  const QRect contents =
      style()->subElementRect(QStyle::SE_LineEditContents, &laidOut, this).marginsRemoved(kFieldMargins);
  painter.scale(scale_, scale_);
  painter.setFont(laidOut_);
  painter.setPen(palette().color(QPalette::Text));
  const QFontMetrics metrics(laidOut_);
  const int top = contents.y() + (contents.height() - metrics.height() + 1) / 2;
  painter.drawText(QPoint(contents.x(), top + metrics.ascent()), text());
}

}  // namespace form
