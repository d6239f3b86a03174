#include "window/field.h"

#include <QFocusEvent>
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

QRect Field::TextRect() const {
  QStyleOptionFrame box;
  initStyleOption(&box);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &box, this)
                             .marginsRemoved(textMargins() + kFieldMargins);
  const int height = fontMetrics().height();
  return {contents.x(), contents.y() + (contents.height() - height + 1) / 2, contents.width(), height};
}

QRect Field::CharacterRect(int offset) const {
  const QString shown = text();
  if (offset < 0 || offset >= shown.size()) return {};
  const QRect line = TextRect();
  const QFontMetrics metrics = fontMetrics();
  return {line.x() + metrics.horizontalAdvance(shown.left(offset)), line.y(),
          metrics.horizontalAdvance(shown.mid(offset, 1)), line.height()};
}

void Field::focusInEvent(QFocusEvent* event) {
  // Qt selects the whole text of a box reached by Tab: a screen reader then
  // says it is selected, and on leaving that it no longer is, where the pupil
  // selected nothing. The caret stays where it was, after the text.
  const Qt::FocusReason reason = event->reason();
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
    QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
    QLineEdit::focusInEvent(&plain);
    return;
  }
  QLineEdit::focusInEvent(event);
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
