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
#include <algorithm>
#include <chrono>

#include "window/accessibility.h"
#include "window/calculator_launch.h"
#include "window/controls.h"
#include "window/display_watchdog.h"
#include "window/key_preview.h"
#include "window/layout_scale.h"
#include "window/typed_character.h"
#include "window/window_placement.h"

namespace {

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QColor ToQColor(lab::Rgb c) { return {c.red, c.green, c.blue}; }

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), lab_(*this, clock_), stepTimer_(new QTimer(this)) {
  form::InstallWindowRole();
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(form::kCaption));
  setAccessibleName(QString::fromUtf8(form::kCaption).trimmed());
  setWindowOpacity(1.0);

  built_ = form::BuildControls(this);
  for (const form::BuiltControl& built : built_) {
    const form::ControlRow& row = *built.row;
    QWidget* w = built.widget;
    if (row.port.control) controls_[*row.port.control] = w;
    if (row.port.text) texts_[*row.port.text] = w;
    if (row.port.picture) pictures_[*row.port.picture] = {w, row.geometry.topLeft()};
    if (row.kind == form::Kind::Canvas) canvas_ = static_cast<form::ThreadCanvas*>(w);
    if (auto* spinner = qobject_cast<form::UpDown*>(w)) {
      spinners_[row.port.spinner.value()] = spinner;
      connect(spinner, &form::UpDown::changed, this, row.handler);
    } else if (auto* button = qobject_cast<QPushButton*>(w); button && row.handler) {
      connect(button, &QPushButton::clicked, this, row.handler);
    }
  }
  for (const form::TimerRow& row : form::Timers()) {
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(row.name));
    timer->setInterval(row.intervalMs);
    connect(timer, &QTimer::timeout, this, row.handler);
    timers_[row.timer] = timer;
  }
  stepTimer_->setSingleShot(true);
  stepTimer_->setTimerType(Qt::PreciseTimer);
  connect(stepTimer_, &QTimer::timeout, this, [this] { Guarded([this] { lab_.StepDue(); }); });

  // The answer field sees typed characters through the logic's filter, and
  // no input method may slip text past it.
  QWidget* answer = controls_.at(lab::Control::Edit5);
  answer->installEventFilter(this);
  answer->setAttribute(Qt::WA_InputMethodEnabled, false);
  connect(new KeyPreview(this), &KeyPreview::keyPressed, this, &TForm1::FormKeyPress);

  FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::FormCreate() {
  // Without an X11 display there is no mode to switch: the laboratory runs
  // at whatever size the screen has.
  // The watchdog holds what was found before anything is switched.
  savedScreen_ = shell::SaveAndSwitch(kLabScreen.width, kLabScreen.height, shell::DisplayWatchdog::Arm);
  resize(form::kOuterSize);
  lab_.FormCreate();
}

void TForm1::FormDestroy() {
  if (savedScreen_) shell::RestoreScreen(*savedScreen_);
  savedScreen_.reset();
  // Restored (or nothing to restore): the watchdog ends and is reaped here.
  shell::DisplayWatchdog::Disarm();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // back from minimised: stay where it was
  // With two outputs the switched one need not be the window's own screen.
  QScreen* switched = savedScreen_ ? ScreenOfOutput(savedScreen_->output) : nullptr;
  if (!switched) switched = screen();
  // The X server tells Qt of a switched mode a few milliseconds after the
  // switch; the user may change the mode, or a panel appear, during a run.
  if (fittedTo_ != switched) {
    if (fittedTo_) disconnect(fittedTo_, nullptr, this, nullptr);
    connect(switched, &QScreen::availableGeometryChanged, this, &TForm1::Refit);
  }
  fittedTo_ = switched;
  Refit();
}

bool TForm1::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  // A window manager frames the window only once it is shown: fitted again
  // with the frame, once Qt has taken in its size.
  if (fittedTo_ && IsFrameChange(eventType, message)) {
    QMetaObject::invokeMethod(this, &TForm1::Refit, Qt::QueuedConnection);
  }
  return QWidget::nativeEvent(eventType, message, result);
}

void TForm1::Refit() {
  // A maximised window is the window manager's to place, and the user's.
  if (!fittedTo_ || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
  // The frame is the window manager's and keeps its size.
  const QSize frame = frameGeometry().size() - geometry().size();
  const QSize client = form::kOuterSize - frame;
  SetScale(FitScale(client, fittedTo_->availableGeometry().size() - frame));
  CentreOnScreen(*this, fittedTo_, form::Scaled(client, scale_) + frame);
}

void TForm1::SetScale(double scale) {
  if (scale == scale_) return;
  scale_ = scale;
  for (const form::BuiltControl& built : built_) {
    const std::optional<lab::Picture> picture = built.row->port.picture;
    form::PlaceControl(built, picture ? pictures_.at(*picture).at : built.row->geometry.topLeft(), scale_);
  }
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

void TForm1::UpDown1Click() {
  Guarded([this] { lab_.UpDown1Click(); });
}
void TForm1::UpDown2Click() {
  Guarded([this] { lab_.UpDown2Click(); });
}
void TForm1::UpDown3Click() {
  Guarded([this] { lab_.UpDown3Click(); });
}
void TForm1::Btn_puskClick() {
  Guarded([this] { lab_.Btn_puskClick(); });
}
void TForm1::Btn_provClick() {
  Guarded([this] { lab_.Btn_provClick(); });
}
void TForm1::Btn_sbrosClick() {
  Guarded([this] { lab_.Btn_sbrosClick(); });
}
void TForm1::SpeedButton1Click() { shell::StartCalculator(); }
void TForm1::SpeedButton2Click() { close(); }
void TForm1::Timer1Timer() {
  Guarded([this] { lab_.Timer1Timer(); });
}
void TForm1::Timer2Timer() {
  Guarded([this] { lab_.Timer2Timer(); });
}

// WindowPort

int TForm1::SpinnerPosition(lab::Spinner spinner) const {
  // Read as the 16-bit value the spinner stores.
  return static_cast<std::int16_t>(spinners_.at(spinner)->Position());
}

void TForm1::SetSpinnerPosition(lab::Spinner spinner, int position) { spinners_.at(spinner)->SetPosition(position); }

// Labels and fields alike carry their text in the property "text".
std::string TForm1::Text(lab::TextControl control) const {
  return texts_.at(control)->property("text").toString().toStdString();
}

void TForm1::SetText(lab::TextControl control, std::string_view text) {
  QWidget* w = texts_.at(control);
  const QString next = Utf8(text);
  if (auto* announcement = qobject_cast<form::Announcement*>(w)) {
    announcement->Announce(next);
    return;
  }
  // The time field is set every 20 ms but changes once a step: the same text
  // again would be laid out and painted anew for nothing.
  if (w->property("text").toString() == next) return;
  w->setProperty("text", next);
}

void TForm1::SetEnabled(lab::Control control, bool enabled) { controls_.at(control)->setEnabled(enabled); }

void TForm1::SetVisible(lab::Control control, bool visible) { controls_.at(control)->setVisible(visible); }

void TForm1::SetFocus(lab::Control control) { controls_.at(control)->setFocus(); }

lab::Rgb TForm1::FontColor(lab::Control control) const {
  const QColor c = controls_.at(control)->palette().color(QPalette::WindowText);
  return {c.red(), c.green(), c.blue()};
}

void TForm1::SetFontColor(lab::Control control, lab::Rgb colour) {
  QWidget* w = controls_.at(control);
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, ToQColor(colour));
  w->setPalette(p);
}

void TForm1::FillThreadArea() { canvas_->Fill(); }

void TForm1::DrawThreadLine(lab::Point from, lab::Point to, lab::Rgb pen) {
  canvas_->DrawLine({from.x, from.y}, {to.x, to.y}, ToQColor(pen));
}

int TForm1::PictureLeft(lab::Picture picture) const { return pictures_.at(picture).at.x(); }

void TForm1::SetPictureLeft(lab::Picture picture, int left) { MovePicture(picture, left, pictures_.at(picture).at.y()); }

void TForm1::MovePicture(lab::Picture picture, int left, int top) {
  MovablePicture& p = pictures_.at(picture);
  p.at = {left, top};
  p.widget->move(form::Scaled(p.at, scale_));
}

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

void TForm1::WakeAt(lab::TimePoint deadline) {
  // Whole milliseconds, rounded up: the timer never wakes the step early by
  // its own rounding.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock_.Now());
  stepTimer_->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
}

void TForm1::CancelWake() { stepTimer_->stop(); }
