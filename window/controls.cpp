#include "window/controls.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "lab/colours.h"
#include "window/layout_scale.h"

namespace form {

PictureOverlay::PictureOverlay(QWidget* host) : QObject(host), host_(host) {}

void PictureOverlay::Add(CanvasPicture* picture) {
  pictures_.push_back(picture);
  picture->installEventFilter(this);
  picture->AddHost(host_);
}

void PictureOverlay::Paint(QPainter& painter, const QRect& area) const {
  for (const CanvasPicture* picture : pictures_) {
    const QRect at = picture->geometry().translated(-host_->pos());
    if (!picture->isHidden() && at.intersects(area)) picture->Paint(painter, at.topLeft());
  }
}

bool PictureOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Move) {
    const auto* picture = static_cast<const QWidget*>(watched);
    RepaintAligned(host_, QRect(static_cast<QMoveEvent*>(event)->oldPos(), picture->size()) | picture->geometry());
  }
  return QObject::eventFilter(watched, event);
}

// In the window's coordinates, which Qt maps to device pixels from its origin.
void RepaintAligned(QWidget* widget, const QRect& inWindow) {
  widget->update(DeviceAligned(inWindow, widget->devicePixelRatioF()).translated(-widget->pos()));
}

Shape::Shape(QColor border, QWidget* parent) : QWidget(parent), border_(border) {
  // It paints every pixel of its own: nothing under it needs painting first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Shape::ShowPicture(CanvasPicture* picture) { pictures_.Add(picture); }

void Shape::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  painter.fillRect(area, Qt::white);
  // The border only where the repaint comes near it (its device pixels may
  // reach into the next row at a fractional scale): the moving shadow
  // repaints far inside.
  if (!rect().adjusted(2, 2, -2, -2).contains(area)) {
    painter.setPen(border_);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  pictures_.Paint(painter, area);
}

ThreadCanvas::ThreadCanvas(QSize size, QWidget* parent) : QWidget(parent), logicalSize_(size) {
  resize(size);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ThreadCanvas::Fill() {
  if (drawn_.isEmpty()) return;  // already white
  RepaintAligned(this, drawn_.translated(pos()));
  lines_.clear();
  drawn_ = {};
}

void ThreadCanvas::DrawLine(QPoint from, QPoint to, QColor pen) {
  lines_.push_back({from, to, pen});
  const QRect covered = Covered(lines_.back());
  drawn_ |= covered;
  RepaintAligned(this, covered.translated(pos()));
}

void ThreadCanvas::SetScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  drawn_ = {};
  for (const Line& line : lines_) drawn_ |= Covered(line);
  update();
}

QRect ThreadCanvas::Covered(const Line& line) const {
  return QRect(Scaled(line.from, scale_), Scaled(line.to, scale_)).normalized().adjusted(-1, -1, 1, 1);
}

namespace {

// Whether the segment from `a` to `b` meets `area` (Liang and Barsky's
// clipping of a segment to a rectangle).
bool Meets(QPointF a, QPointF b, const QRectF& area) {
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {a.x() - area.left(), area.right() - a.x(), a.y() - area.top(), area.bottom() - a.y()};
  double enter = 0;
  double leave = 1;
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;  // beside the area, and parallel to its side
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) enter = std::max(enter, t);
    else leave = std::min(leave, t);
    if (enter > leave) return false;
  }
  return true;
}

}  // namespace

void ThreadCanvas::Draw(QPainter& painter, double scale, const QRect& area) const {
  // A one-pixel line's pixels lie within a pixel of it: one that passes
  // farther from the area draws nothing there, and is left out.
  const QRectF near = QRectF(area).adjusted(-2, -2, 2, 2);
  for (const Line& line : lines_) {
    // Ends rounded as the pictures' places are, so the thread meets the bob.
    const QPoint from = Scaled(line.from, scale);
    const QPoint to = Scaled(line.to, scale);
    if (!Meets(from, to, near)) continue;
    painter.setPen(QPen(line.pen, 0));  // cosmetic: exactly one pixel wide
    painter.drawLine(from, to);
  }
}

QImage ThreadCanvas::Image() const {
  QImage image(logicalSize_, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  Draw(painter, 1.0, image.rect());
  return image;
}

void ThreadCanvas::ShowPicture(CanvasPicture* picture) { pictures_.Add(picture); }

void ThreadCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Rectangle by rectangle: a fill clipped to the whole region would go span
  // by span, spread over threads.
  for (const QRect& area : event->region()) {
    painter.setClipRect(area);
    painter.fillRect(area, Qt::white);
    Draw(painter, scale_, area);
    pictures_.Paint(painter, area);
  }
}

CanvasPicture::CanvasPicture(const QPixmap& pixmap, QWidget* parent) : QLabel(parent) { setPixmap(pixmap); }

void CanvasPicture::Paint(QPainter& painter, QPoint at) const {
  // As QLabel paints a picture: drawn as it is, or scaled smoothly once to
  // its size on the screen.
  if (!hasScaledContents()) {
    painter.drawPixmap(at, pixmap());
    return;
  }
  const qreal ratio = devicePixelRatio();
  const QSize size = this->size() * ratio;
  if (scaled_.size() != size) {
    scaled_ = QPixmap::fromImage(pixmap().toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    scaled_.setDevicePixelRatio(ratio);
  }
  painter.drawPixmap(at, scaled_);
}

void CanvasPicture::AddHost(const QWidget* host) {
  hosts_.push_back(host);
  UpdateMask();
}

// Only what lies outside its hosts is its own on the screen, so Qt neither
// paints it nor repaints what is under it elsewhere. A mask outside its
// rectangle stands for none: an empty one would mean no mask at all.
// While nothing is its own, it is off the screen for Qt: a move then marks
// nothing of the window dirty (its hosts repaint what changed). Otherwise the
// window would be marked under it at every move, and the next frame would
// work out anew which of all its controls cover that. Set before the mask,
// so that a part that becomes its own is painted at once.
void CanvasPicture::UpdateMask() {
  if (hosts_.empty()) return;
  // Mostly one host holds all of it: no region arithmetic at every move then.
  const QRect place = geometry();
  QRegion own;
  if (std::none_of(hosts_.begin(), hosts_.end(), [&place](const QWidget* h) { return h->geometry().contains(place); })) {
    own = rect();
    for (const QWidget* host : hosts_) own -= host->geometry().translated(-pos());
  }
  setAttribute(Qt::WA_DontShowOnScreen, own.isEmpty());
  setMask(own.isEmpty() ? QRegion(-1, -1, 1, 1) : own);
}

void CanvasPicture::moveEvent(QMoveEvent* event) {
  QLabel::moveEvent(event);
  UpdateMask();
}

void CanvasPicture::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  UpdateMask();
}

void CanvasPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter, {});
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
      down_(new QToolButton(this)),
      told_(new Announcement(this)) {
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
    const int before = position_;
    const bool handled = HandleArrowKey(static_cast<QKeyEvent*>(event));
    // A screen reader takes the read-only field's new text for a lost
    // selection and says so; the value is told as the spinner's own is.
    if (position_ != before) told_->Announce(QString::number(position_));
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

ScrollBox::ScrollBox(QWidget* parent) : QScrollArea(parent) {
  // The system's thumb is nearly white; the layout's gray stands out on the page.
  QPalette p = verticalScrollBar()->palette();
  const lab::Rgb gray = lab::kGray;
  p.setColor(QPalette::Button, QColor(gray.red, gray.green, gray.blue));
  verticalScrollBar()->setPalette(p);
}

void ScrollBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Home:
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
      return;
    case Qt::Key_End:
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
      return;
    default:
      QScrollArea::keyPressEvent(event);
  }
}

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
  style()->drawItemText(&painter, QRect(QPoint(), logicalSize_), flags, palette(), isEnabled(), text(),
                        foregroundRole());
}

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

void Field::paintEvent(QPaintEvent* event) {
  if (scale_ == 1.0 || !isReadOnly()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  // The text where Qt's box of the layout's size puts it, scaled.
  panel.rect = QRect(QPoint(), logicalSize_);
  const QRect contents =
      style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(kFieldMargins);
  painter.scale(scale_, scale_);
  painter.setFont(laidOut_);
  painter.setPen(palette().color(QPalette::Text));
  const QFontMetrics metrics(laidOut_);
  const int top = contents.y() + (contents.height() - metrics.height() + 1) / 2;
  painter.drawText(QPoint(contents.x(), top + metrics.ascent()), text());
}

CachedPanelStyle::CachedPanelStyle(QLineEdit* field) : QProxyStyle(QApplication::style()->name()) {
  setParent(field);
  field->setStyle(this);
}

void CachedPanelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const {
  const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
  const QTransform& device = painter->deviceTransform();
  const bool whole = device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx()) &&
                     device.dy() == std::round(device.dy()) && painter->device()->devicePixelRatioF() == 1.0;
  if (element != PE_PanelLineEdit || !frame || !widget || !widget->autoFillBackground() || !whole) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const Key key{option->state, option->rect.size(), option->direction, widget->palette().cacheKey(), frame->lineWidth};
  if (panel_.isNull() || key != key_) {
    key_ = key;
    panel_ = QImage(option->rect.size(), QImage::Format_ARGB32_Premultiplied);
    panel_.fill(widget->palette().color(widget->backgroundRole()));
    QPainter onPanel(&panel_);
    QStyleOptionFrame at = *frame;
    at.rect.moveTopLeft({0, 0});
    QProxyStyle::drawPrimitive(element, &at, &onPanel, widget);
  }
  painter->drawImage(option->rect.topLeft(), panel_);
}

namespace {

QAccessibleInterface* AnnouncementAccessibleFactory(const QString&, QObject* object) {
  if (auto* news = qobject_cast<Announcement*>(object)) return new QAccessibleWidget(news, QAccessible::Notification);
  return nullptr;
}

}  // namespace

Announcement::Announcement(QWidget* parent) : QWidget(parent) {
  static const bool factoryInstalled = (QAccessible::installFactory(AnnouncementAccessibleFactory), true);
  Q_UNUSED(factoryInstalled);
  setObjectName(QStringLiteral("Announcement"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  resize(0, 0);
  hide();  // until there is something to tell
}

void Announcement::Announce(const QString& text) {
  setAccessibleName(text);
  // Orca speaks a notification as it appears; a change of name it ignores.
  hide();
  show();
}

FocusMark::FocusMark(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("FocusMark"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
}

void FocusMark::Follow(QWidget* focused) {
  if (target_) target_->removeEventFilter(this);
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
