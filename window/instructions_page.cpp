#include "window/instructions_page.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "window/layout_scale.h"

namespace form {

InstructionsPage::InstructionsPage(QSize laidOut, QWidget* parent)
    : QWidget(parent), layout_(LayOutInstructions(InstructionsSource(), laidOut)) {
  setFixedSize(laidOut);
}

void InstructionsPage::SetScale(double scale) {
  scale_ = scale;
  setFixedSize(form::Scaled(layout_.page, scale));
  update();
}

void InstructionsPage::SetCaret(int offset) {
  offset = std::clamp(offset, 0, static_cast<int>(layout_.text.size()));
  if (offset == caret_) return;
  if (caretShown_) update(CharacterRect(caret_).adjusted(-2, 0, 2, 0));
  caret_ = offset;
  if (caretShown_) update(CharacterRect(caret_).adjusted(-2, 0, 2, 0));
  emit CaretMoved(caret_);
}

void InstructionsPage::ShowCaret(bool shown) {
  if (shown == caretShown_) return;
  caretShown_ = shown;
  update(CharacterRect(caret_).adjusted(-2, 0, 2, 0));
}

QRect InstructionsPage::Scaled(const QRectF& laidOut) const {
  const QRectF r(laidOut.topLeft() * scale_, laidOut.size() * scale_);
  return r.toAlignedRect();
}

QRect InstructionsPage::CharacterRect(int offset) const {
  if (offset < 0 || layout_.characters.empty()) return {};
  // The end of the text is where its last character ends.
  if (offset >= static_cast<int>(layout_.characters.size())) {
    const QRectF last = layout_.characters.back();
    return Scaled(QRectF(last.right(), last.top(), 0, last.height()));
  }
  return Scaled(layout_.characters[offset]);
}

QRect InstructionsPage::LineRect(int line) const {
  if (line < 0 || line >= static_cast<int>(layout_.lines.size())) return {};
  return Scaled(layout_.lines[line].band);
}

int InstructionsPage::OffsetAt(QPoint point) const {
  const QPointF at(point.x() / scale_, point.y() / scale_);
  for (const InstructionsLayout::Line& line : layout_.lines) {
    if (at.y() < line.band.top() || at.y() >= line.band.bottom()) continue;
    for (int k = line.start; k < line.end; ++k) {
      const QRectF& c = layout_.characters[k];
      if (at.x() >= c.left() && at.x() < c.right()) return k;
    }
  }
  return -1;
}

void InstructionsPage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), Qt::white);
  // Drawn in the layout's pixels on a scaled painter: Qt draws the glyphs
  // and strokes at the device's resolution, not a picture scaled up.
  painter.scale(scale_, scale_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::black);
  // Only the runs the viewer shows: Qt shapes a text even where it is
  // clipped, and the viewer shows less than half of the page.
  const QRectF shown = QRectF(event->rect()).adjusted(0, 0, 1, 1);
  const double top = shown.top() / scale_, bottom = shown.bottom() / scale_;
  for (const InstructionsLayout::Run& run : layout_.runs) {
    const double reach = run.font.pixelSize();  // its ascent and descent, and more
    if (run.origin.y() + reach < top || run.origin.y() - reach > bottom) continue;
    painter.setFont(run.font);
    painter.drawText(run.origin, run.text);
  }
  for (const QRectF& bar : layout_.bars) painter.fillRect(bar, Qt::black);
  QPen radical(Qt::black, InstructionsLayout::kRadicalPen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(radical);
  for (const QPolygonF& sign : layout_.radicals) painter.drawPolyline(sign);
  if (caretShown_) {
    painter.resetTransform();
    const QRect at = CharacterRect(caret_);
    painter.fillRect(QRect(at.left(), at.top(), std::max(1, static_cast<int>(scale_)), at.height()), Qt::black);
  }
}

}  // namespace form
