#include "window/unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include "window/announcement.h"
#include "window/high_contrast.h"
#include "window/key_preview.h"
#include "window/layout_scale.h"
#include "window/pendulum_scene.h"
#include "window/typed_character.h"
#include "window/up_down.h"
#include "window/window_placement.h"

namespace {

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QColor ToQColor(lab::Rgb c) { return {c.red, c.green, c.blue}; }

// The text controls are fields and labels: read and set directly, not
// through the properties' lookup by name, for the time field's every tick.
QString TextOf(const QWidget* w) {
  if (const auto* field = qobject_cast<const QLineEdit*>(w)) return field->text();
  return static_cast<const QLabel*>(w)->text();
}

}  // namespace

TForm1::TForm1(form::WakeClock& clock, QWidget* parent) : QWidget(parent), clock_(clock), lab_(*this, clock_) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(form::kCaption));
  setAccessibleName(QString::fromUtf8(form::kCaption).trimmed());
  setWindowOpacity(1.0);
  PrepareFramePlacement();

  const std::optional<form::HighContrast> contrast = form::DesktopHighContrast();
  highContrast_ = contrast.has_value();
  built_ = form::BuildControls(this, contrast);
  news_ = new form::Announcement(this);
  for (const form::BuiltControl& built : built_) {
    const form::ControlRow& row = *built.row;
    QWidget* w = built.widget;
    if (row.port.control) controls_[*row.port.control] = w;
    if (row.port.text) texts_[*row.port.text] = w;
    if (row.kind == form::Kind::Canvas) scene_ = static_cast<form::PendulumScene*>(w);
    if (auto* spinner = qobject_cast<form::UpDown*>(w)) {
      spinners_[row.port.spinner.value()] = spinner;
      connect(spinner, &form::UpDown::changed, this, Slot(row.handler));
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      connect(button, &QPushButton::clicked, this, Slot(row.handler));
    }
  }
  for (const form::TimerRow& row : form::Timers()) {
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(row.name));
    timer->setInterval(row.intervalMs);
    connect(timer, &QTimer::timeout, this, Slot(row.handler));
    timers_[row.timer] = timer;
  }
  // The answer field sees typed characters through the logic's filter, and
  // no input method may slip text past it.
  QWidget* answer = controls_.at(lab::Control::Edit5);
  answer->installEventFilter(this);
  answer->setAttribute(Qt::WA_InputMethodEnabled, false);
  connect(new KeyPreview(this), &KeyPreview::keyPressed, this, &TForm1::FormKeyPress);

  FormCreate();
}

// The clock outlives the window: no wake-up may come to it after this.
TForm1::~TForm1() { clock_.CancelWake(); }

void TForm1::FormCreate() {
  // The display is the session's, switched before the window was made.
  resize(form::kOuterSize);
  lab_.FormCreate();
}

void TForm1::CentreOn(QScreen* screen) {
  home_ = screen;
  // Made where it belongs, the native window needs no move once shown: that
  // move kept every start waiting for four round trips to the X server
  // before its first paint. The show fits it again, a no-op then.
  QScreen* target = home_ ? home_.data() : this->screen();
  if (!isVisible() && target) FitTo(*target);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // back from minimised: stay where it was
  QScreen* switched = home_ ? home_.data() : screen();
  // The X server tells Qt of a switched mode a few milliseconds after the
  // switch; the user may change the mode, or a panel appear, during a run.
  if (fittedTo_ != switched) {
    if (fittedTo_) disconnect(fittedTo_, nullptr, this, nullptr);
    connect(switched, &QScreen::availableGeometryChanged, this, &TForm1::Refit);
  }
  fittedTo_ = switched;
  Refit();
  shown_ = true;
}

bool TForm1::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  // A window manager frames the window only once it is shown: fitted again
  // with the frame, once Qt has taken in its size.
  if (fittedTo_ && IsFrameChange(eventType, message)) {
    QMetaObject::invokeMethod(this, &TForm1::Refit, Qt::QueuedConnection);
  }
  // Left open without its window, the laboratory would keep the display
  // switched with nothing to close: it ends as a close does.
  if (isVisible() && IsDestroyedFromOutside(eventType, message, winId())) {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
  return QWidget::nativeEvent(eventType, message, result);
}

void TForm1::Refit() {
  if (fittedTo_) FitTo(*fittedTo_);
}

void TForm1::FitTo(const QScreen& screen) {
  // A maximised window is the window manager's to place, and the user's.
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  // The frame is the window manager's and keeps its size. What is asked for
  // follows from what is known for sure, whatever came first.
  const QMargins frame = FrameOf(*this, shown_);
  const QSize client = form::kOuterSize.shrunkBy(frame);
  SetScale(FitScale(client, screen.availableGeometry().size().shrunkBy(frame)));
  CentreOnScreen(*this, screen, form::Scaled(client, scale_), frame);
}

void TForm1::SetScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  for (const form::BuiltControl& built : built_) form::PlaceControl(built, scale_);
}

void TForm1::closeEvent(QCloseEvent* event) {
  Guarded([this] { lab_.FormClose(); });
  for (const auto& [name, timer] : timers_) timer->stop();
  event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == controls_.at(lab::Control::Edit5)) {
    const auto& key = *static_cast<QKeyEvent*>(event);
    const bool swallowed = Edit5KeyPress(key);
    // Enter, which the filter keeps out of the text, checks the answer.
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
      static_cast<QPushButton*>(controls_.at(lab::Control::Btn_prov))->click();
    }
    return swallowed;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::FormKeyPress(const QKeyEvent& event) {
  if (event.key() == Qt::Key_Escape) close();
}

bool TForm1::Edit5KeyPress(const QKeyEvent& event) {
  const char32_t key = TypedCharacter(event);
  if (key == 0) return false;  // editing keys are the field's own
  char32_t taken = 0;
  Guarded([&] { taken = lab_.Edit5KeyPress(key); });
  if (taken == key) return false;
  if (taken != 0) static_cast<QLineEdit*>(controls_.at(lab::Control::Edit5))->insert(QString::fromUcs4(&taken, 1));
  return true;
}

void TForm1::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowMessage(error.what());
  }
}

std::function<void()> TForm1::Slot(form::Handler handler) {
  return [this, handler] {
    Guarded([&] {
      if (const auto* lab = std::get_if<form::LabHandler>(&handler)) (lab_.**lab)();
      if (const auto* own = std::get_if<form::WindowHandler>(&handler)) (*own)(*this);
    });
  };
}

// WindowPort

int TForm1::SpinnerPosition(lab::Spinner spinner) const {
  // Read as the 16-bit value the spinner stores.
  return static_cast<std::int16_t>(spinners_.at(spinner)->Position());
}

void TForm1::SetSpinnerPosition(lab::Spinner spinner, int position) { spinners_.at(spinner)->SetPosition(position); }

std::string TForm1::Text(lab::TextControl control) const { return TextOf(texts_.at(control)).toStdString(); }

void TForm1::SetText(lab::TextControl control, std::string_view text) {
  QWidget* w = texts_.at(control);
  const QString next = Utf8(text);
  // The time field is set every 20 ms but changes once a step: the same text
  // again would be laid out and painted anew for nothing.
  if (TextOf(w) == next) return;
  if (auto* field = qobject_cast<QLineEdit*>(w)) {
    field->setText(next);
  } else {
    static_cast<QLabel*>(w)->setText(next);
  }
}

void TForm1::SetEnabled(lab::Control control, bool enabled) { controls_.at(control)->setEnabled(enabled); }

void TForm1::SetVisible(lab::Control control, bool visible) { controls_.at(control)->setVisible(visible); }

void TForm1::SetFocus(lab::Control control) { controls_.at(control)->setFocus(); }

lab::Rgb TForm1::FontColor(lab::Control control) const {
  if (const auto set = fontColours_.find(control); set != fontColours_.end()) return set->second;
  const QColor c = controls_.at(control)->palette().color(QPalette::WindowText);
  return {c.red(), c.green(), c.blue()};
}

void TForm1::SetFontColor(lab::Control control, lab::Rgb colour) {
  // The colour the logic set, whatever is shown: a high-contrast theme's
  // texts keep the theme's colour.
  fontColours_[control] = colour;
  if (highContrast_) return;
  QWidget* w = controls_.at(control);
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, ToQColor(colour));
  w->setPalette(p);
}

void TForm1::FillThreadArea() { scene_->Fill(); }

void TForm1::DrawThreadLine(lab::Point from, lab::Point to, lab::Rgb pen) {
  scene_->DrawLine({from.x, from.y}, {to.x, to.y}, ToQColor(pen));
}

int TForm1::PictureLeft(lab::Picture picture) const { return scene_->PictureAt(picture).x(); }

void TForm1::SetPictureLeft(lab::Picture picture, int left) {
  MovePicture(picture, left, scene_->PictureAt(picture).y());
}

void TForm1::MovePicture(lab::Picture picture, int left, int top) { scene_->MovePicture(picture, {left, top}); }

void TForm1::SetTimerEnabled(lab::Timer timer, bool enabled) {
  QTimer* t = timers_.at(timer);
  if (!enabled) {
    t->stop();
  } else if (!t->isActive()) {
    t->start();
  }
}

void TForm1::ShowMessage(std::string_view text) {
  auto* box =
      new QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), Utf8(text), QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("MessageBox"));
  // The text may hold what was pasted into the answer field: never markup.
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Modal, but the logic goes on: no nested event loop.
  box->setWindowModality(Qt::ApplicationModal);
  box->show();
}

void TForm1::Announce(std::string_view text) { news_->Announce(Utf8(text)); }

void TForm1::WakeAt(lab::TimePoint deadline) {
  clock_.WakeAt(deadline, [this] { Guarded([this] { lab_.StepDue(); }); });
}

void TForm1::CancelWake() { clock_.CancelWake(); }
