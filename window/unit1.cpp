#include "window/unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "window/calculator_launch.h"
#include "window/display_watchdog.h"
#include "window/fonts.h"
#include "window/form_layout.h"

namespace {

constexpr std::int16_t kLabWidth = 1024;
constexpr std::int16_t kLabHeight = 768;
constexpr int kTimer1Interval = 20;
constexpr int kTimer2Interval = 500;

QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QColor ToQColor(lab::Rgb c) { return {c.red, c.green, c.blue}; }

// Asked for by a name that is not installed, Qt would search fallbacks anew
// for each script and style of every text; the stand-in is looked up once.
const QString& SerifFamily() {
  static const QString family = DrawnFamily(form::kSerif);
  return family;
}

QFont FontOf(form::Font font) {
  QFont f(SerifFamily());
  switch (font) {
    case form::Font::Default:
      return {};
    case form::Font::L:
      f.setPixelSize(19);
      break;
    case form::Font::L24:
      f.setPixelSize(24);
      break;
    case form::Font::L16:
    case form::Font::B:
      f.setPixelSize(16);
      break;
    case form::Font::E:
      f.setPixelSize(19);
      return f;
  }
  f.setBold(true);
  f.setItalic(true);
  return f;
}

void SetTextColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
  if (!colour.isValid()) return;
  QPalette p = w->palette();
  p.setColor(role, colour);
  w->setPalette(p);
}

// The character a key event types, or 0 for keys that type nothing (arrows,
// Delete, Tab…). Ctrl with a letter types its control character.
char32_t TypedCharacter(const QKeyEvent* event) {
  const int key = event->key();
  if ((event->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
    return static_cast<char32_t>(key - Qt::Key_A + 1);
  }
  switch (key) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
      return 0;
    default:
      break;
  }
  const QList<uint> text = event->text().toUcs4();
  return text.isEmpty() ? 0 : static_cast<char32_t>(text.front());
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), lab_(*this, clock_), stepTimer_(new QTimer(this)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(form::kCaption));
  setAccessibleName(QString::fromUtf8(form::kCaption).trimmed());
  setWindowOpacity(1.0);
  // A family that is installed: for the seldom installed "MS Sans Serif" Qt
  // would search fallbacks.
  QFont base(QStringLiteral("Liberation Sans"));
  base.setPixelSize(11);
  // A line edit lays out its text as soon as it exists, in the font it
  // inherits: built under the fields' own font, the window loads no face it
  // does not draw with. Only the message boxes draw in the base font.
  const QFont fields = FontOf(form::Font::E);
  QApplication::setFont(fields);
  setFont(fields);
  StartDisplaySwitch();
  BuildControls();
  QApplication::setFont(base);
  setFont(base);
  WireHandlers();
  FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::BuildControls() {
  for (const form::ControlSpec& entry : form::Controls()) {
    QWidget* w = nullptr;
    switch (entry.kind) {
      case form::Kind::Shape:
        w = new Shape(entry.colour, this);
        break;
      case form::Kind::Label: {
        auto* label = new QLabel(Utf8(entry.text), this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(entry.flags & form::kWordWrap);
        label->setAlignment(Qt::AlignTop | ((entry.flags & form::kAlignRight) ? Qt::AlignRight : Qt::AlignLeft));
        SetTextColour(label, QPalette::WindowText, entry.colour);
        w = label;
        break;
      }
      case form::Kind::Canvas:
        w = new ThreadCanvas(entry.geometry.size(), this);
        break;
      case form::Kind::Image:
        w = new Picture(entry.text, this);
        break;
      case form::Kind::SpeedButton: {
        auto* button = new QPushButton(Utf8(entry.text), this);
        button->setFocusPolicy(Qt::NoFocus);
        w = button;
        break;
      }
      case form::Kind::Edit: {
        auto* edit = new QLineEdit(Utf8(entry.text), this);
        edit->setReadOnly(entry.flags & form::kReadOnly);
        SetTextColour(edit, QPalette::Text, entry.colour);
        w = edit;
        break;
      }
      case form::Kind::UpDown:
        w = new UpDown(entry.minimum, entry.maximum, entry.position, this);
        break;
      case form::Kind::ScrollBox: {
        auto* box = new QScrollArea(this);
        box->setFrameShape(QFrame::NoFrame);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setBackgroundRole(QPalette::Base);
        QPalette p = box->palette();
        p.setColor(QPalette::Base, Qt::white);
        box->setPalette(p);
        const form::ControlSpec& picture = form::InstructionsPicture();
        auto* image = new Picture(picture.text, box);
        image->setObjectName(QString::fromLatin1(picture.name));
        image->setAccessibleName(Utf8(picture.accessibleName));
        image->setFixedSize(picture.geometry.size());
        box->setWidget(image);
        w = box;
        break;
      }
    }
    w->setObjectName(QString::fromLatin1(entry.name));
    // A label is read out by its own text, which may change (the verdict);
    // what it is for goes into the description.
    if (entry.kind == form::Kind::Label) {
      w->setAccessibleDescription(Utf8(entry.accessibleName));
    } else {
      w->setAccessibleName(Utf8(entry.accessibleName));
    }
    w->setGeometry(entry.geometry);
    if (entry.font != form::Font::Default) w->setFont(FontOf(entry.font));
    if (entry.flags & form::kDisabled) w->setEnabled(false);
    if (entry.flags & form::kHidden) w->hide();
  }
  // The buddies come after their spinners, so they are joined once all exist.
  for (const form::ControlSpec& entry : form::Controls()) {
    if (entry.kind != form::Kind::UpDown) continue;
    findChild<UpDown*>(QString::fromLatin1(entry.name))
        ->SetBuddy(findChild<QLineEdit*>(QString::fromLatin1(entry.buddy)));
  }
}

void TForm1::WireHandlers() {
  const auto named = [this](auto*& member, const char* name) {
    member = findChild<std::remove_reference_t<decltype(*member)>*>(QString::fromLatin1(name));
    Q_ASSERT(member);
  };
  named(Shape1, "Shape1");
  named(Shape2, "Shape2");
  named(Shape3, "Shape3");
  named(Shape4, "Shape4");
  named(Shape5, "Shape5");
  named(Label1, "Label1");
  named(Label2, "Label2");
  named(Label3, "Label3");
  named(Label8, "Label8");
  named(Label9, "Label9");
  named(Label10, "Label10");
  named(Lbl_vern, "Lbl_vern");
  named(Label11, "Label11");
  named(Label12, "Label12");
  named(Label13, "Label13");
  named(Label14, "Label14");
  named(Img_nit, "Img_nit");
  named(Image1, "Image1");
  named(Img_ball, "Img_ball");
  named(Img_ten, "Img_ten");
  named(Image3, "Image3");
  named(Image2, "Image2");
  named(Btn_pusk, "Btn_pusk");
  named(SpeedButton1, "SpeedButton1");
  named(Btn_prov, "Btn_prov");
  named(Btn_sbros, "Btn_sbros");
  named(SpeedButton2, "SpeedButton2");
  named(Edit1, "Edit1");
  named(Edit2, "Edit2");
  named(Edit3, "Edit3");
  named(Edit4, "Edit4");
  named(Edit5, "Edit5");
  named(Edit6, "Edit6");
  named(UpDown1, "UpDown1");
  named(UpDown2, "UpDown2");
  named(UpDown3, "UpDown3");
  named(ScrollBox1, "ScrollBox1");

  UpDown1->OnChange = [this] { UpDown1Click(); };
  UpDown2->OnChange = [this] { UpDown2Click(); };
  UpDown3->OnChange = [this] { UpDown3Click(); };
  connect(Btn_pusk, &QPushButton::clicked, this, &TForm1::Btn_puskClick);
  connect(SpeedButton1, &QPushButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(Btn_prov, &QPushButton::clicked, this, &TForm1::Btn_provClick);
  connect(Btn_sbros, &QPushButton::clicked, this, &TForm1::Btn_sbrosClick);
  connect(SpeedButton2, &QPushButton::clicked, this, &TForm1::SpeedButton2Click);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(kTimer1Interval);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
  Timer2 = new QTimer(this);
  Timer2->setObjectName(QStringLiteral("Timer2"));
  Timer2->setInterval(kTimer2Interval);
  connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
  stepTimer_->setSingleShot(true);
  stepTimer_->setTimerType(Qt::PreciseTimer);
  connect(stepTimer_, &QTimer::timeout, this, [this] { Guarded([this] { lab_.StepDue(); }); });

  // The answer field sees typed characters through the logic's filter, and
  // no input method may slip text past it.
  Edit5->installEventFilter(this);
  Edit5->setAttribute(Qt::WA_InputMethodEnabled, false);
  // Key preview: the window sees every key before the focused control.
  qApp->installEventFilter(this);
}

void TForm1::StartDisplaySwitch() {
  // Only on X11 is there a display mode to switch; offscreen and Wayland run
  // at whatever size they have. The switch talks to the X server over its own
  // connection, so it is made on a thread while the controls are built.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const auto switchDisplay = [] {
    std::optional<shell::ScreenSize> saved = shell::CurrentScreenSize();
    if (saved) {
      shell::DisplayWatchdog::Arm(*saved);
      shell::SetScreenResolution(kLabWidth, kLabHeight);
    }
    return saved;
  };
  try {
    displaySwitch_ = std::async(std::launch::async, switchDisplay);
  } catch (const std::system_error&) {
    displaySwitch_ = std::async(std::launch::deferred, switchDisplay);  // made when awaited
  }
}

void TForm1::FormCreate() {
  resize(form::kOuterSize);
  lab_.FormCreate();
}

void TForm1::AwaitDisplaySwitch() {
  if (!displaySwitch_.valid()) return;
  savedScreen_ = displaySwitch_.get();
  switched_ = savedScreen_ && (savedScreen_->width != kLabWidth || savedScreen_->height != kLabHeight);
}

void TForm1::FormDestroy() {
  AwaitDisplaySwitch();  // never shown: the switch is undone all the same
  if (savedScreen_) shell::SetScreenResolution(savedScreen_->width, savedScreen_->height);
  savedScreen_.reset();
  // Restored (or nothing to restore): the watchdog ends and is reaped here.
  shell::DisplayWatchdog::Disarm();
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // back from minimised: stay where it was
  // Only now, before it appears: the switch went on while the window was
  // built and its native window made.
  AwaitDisplaySwitch();
  CentreOnScreen();
  if (std::exchange(switched_, false) && screen()->geometry().size() != QSize(kLabWidth, kLabHeight)) {
    // The server tells Qt of the new size a few milliseconds after the
    // switch; centre again once it has.
    QScreen* s = screen();
    connect(s, &QScreen::geometryChanged, this, [this, s](const QRect& geometry) {
      CentreOnScreen();
      if (geometry.size() == QSize(kLabWidth, kLabHeight)) disconnect(s, &QScreen::geometryChanged, this, nullptr);
    });
  }
}

void TForm1::CentreOnScreen() {
  const QRect area = screen()->geometry();
  // The outer size includes the frame, which the window manager adds.
  const QSize frame = frameGeometry().size() - geometry().size();
  resize(form::kOuterSize - frame);
  move(area.x() + std::max(0, (area.width() - form::kOuterSize.width()) / 2),
       area.y() + std::max(0, (area.height() - form::kOuterSize.height()) / 2));
}

void TForm1::closeEvent(QCloseEvent* event) {
  Guarded([this] { lab_.FormClose(); });
  Timer1->stop();
  Timer2->stop();
  event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // A key event travels up from the focused control; preview it once, there.
  auto* widget = qobject_cast<QWidget*>(watched);
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : this;
  if (widget == target && widget->window() == this && FormKeyPress(key)) return true;
  if (watched == Edit5) return Edit5KeyPress(key);
  return QWidget::eventFilter(watched, event);
}

bool TForm1::FormKeyPress(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) close();
  return false;  // the control still gets the key
}

bool TForm1::Edit5KeyPress(QKeyEvent* event) {
  const char32_t key = TypedCharacter(event);
  if (key == 0) return false;  // editing keys are the field's own
  char32_t taken = 0;
  Guarded([&] { taken = lab_.Edit5KeyPress(key); });
  if (taken == key) return false;
  if (taken != 0) Edit5->insert(QString::fromUcs4(&taken, 1));
  return true;
}

void TForm1::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowMessage(error.what());
  }
}

void TForm1::UpDown1Click() { Guarded([this] { lab_.UpDown1Click(); }); }
void TForm1::UpDown2Click() { Guarded([this] { lab_.UpDown2Click(); }); }
void TForm1::UpDown3Click() { Guarded([this] { lab_.UpDown3Click(); }); }
void TForm1::Btn_puskClick() { Guarded([this] { lab_.Btn_puskClick(); }); }
void TForm1::Btn_provClick() { Guarded([this] { lab_.Btn_provClick(); }); }
void TForm1::Btn_sbrosClick() { Guarded([this] { lab_.Btn_sbrosClick(); }); }
void TForm1::SpeedButton1Click() { shell::StartCalculator(); }
void TForm1::SpeedButton2Click() { close(); }
void TForm1::Timer1Timer() { Guarded([this] { lab_.Timer1Timer(); }); }
void TForm1::Timer2Timer() { Guarded([this] { lab_.Timer2Timer(); }); }

// WindowPort

QWidget* TForm1::ControlOf(lab::Control control) const {
  switch (control) {
    case lab::Control::Btn_pusk:
      return Btn_pusk;
    case lab::Control::Btn_prov:
      return Btn_prov;
    case lab::Control::UpDown1:
      return UpDown1;
    case lab::Control::UpDown2:
      return UpDown2;
    case lab::Control::UpDown3:
      return UpDown3;
    case lab::Control::Edit5:
      return Edit5;
    case lab::Control::Edit6:
      return Edit6;
    case lab::Control::Label3:
      return Label3;
  }
  return nullptr;
}

QLineEdit* TForm1::TextFieldOf(lab::TextControl control) const {
  switch (control) {
    case lab::TextControl::Edit4:
      return Edit4;
    case lab::TextControl::Edit5:
      return Edit5;
    case lab::TextControl::Edit6:
      return Edit6;
    case lab::TextControl::Lbl_vern:
      return nullptr;  // a label
  }
  return nullptr;
}

UpDown* TForm1::SpinnerOf(lab::Spinner spinner) const {
  switch (spinner) {
    case lab::Spinner::UpDown1:
      return UpDown1;
    case lab::Spinner::UpDown2:
      return UpDown2;
    case lab::Spinner::UpDown3:
      return UpDown3;
  }
  return nullptr;
}

QLabel* TForm1::PictureOf(lab::Picture picture) const {
  return picture == lab::Picture::Img_ball ? Img_ball : Img_ten;
}

int TForm1::SpinnerPosition(lab::Spinner spinner) const {
  // Read as the 16-bit value the spinner stores.
  return static_cast<std::int16_t>(SpinnerOf(spinner)->Position());
}

void TForm1::SetSpinnerPosition(lab::Spinner spinner, int position) { SpinnerOf(spinner)->SetPosition(position); }

std::string TForm1::Text(lab::TextControl control) const {
  const QString text = control == lab::TextControl::Lbl_vern ? Lbl_vern->text() : TextFieldOf(control)->text();
  return text.toUtf8().toStdString();
}

void TForm1::SetText(lab::TextControl control, std::string_view text) {
  if (control == lab::TextControl::Lbl_vern) {
    Lbl_vern->setText(Utf8(text));
  } else {
    TextFieldOf(control)->setText(Utf8(text));
  }
}

void TForm1::SetEnabled(lab::Control control, bool enabled) { ControlOf(control)->setEnabled(enabled); }

void TForm1::SetVisible(lab::Control control, bool visible) { ControlOf(control)->setVisible(visible); }

void TForm1::SetFocus(lab::Control control) { ControlOf(control)->setFocus(); }

lab::Rgb TForm1::FontColor(lab::Control control) const {
  const QColor c = ControlOf(control)->palette().color(QPalette::WindowText);
  return {c.red(), c.green(), c.blue()};
}

void TForm1::SetFontColor(lab::Control control, lab::Rgb colour) {
  SetTextColour(ControlOf(control), QPalette::WindowText, ToQColor(colour));
}

void TForm1::FillThreadArea() { Img_nit->Fill(); }

void TForm1::DrawThreadLine(lab::Point from, lab::Point to, lab::Rgb pen) {
  Img_nit->DrawLine({from.x, from.y}, {to.x, to.y}, ToQColor(pen));
}

int TForm1::PictureLeft(lab::Picture picture) const { return PictureOf(picture)->x(); }

void TForm1::SetPictureLeft(lab::Picture picture, int left) {
  QLabel* p = PictureOf(picture);
  p->move(left, p->y());
}

void TForm1::SetPictureTop(lab::Picture picture, int top) {
  QLabel* p = PictureOf(picture);
  p->move(p->x(), top);
}

void TForm1::SetTimerEnabled(lab::Timer timer, bool enabled) {
  QTimer* t = timer == lab::Timer::Timer1 ? Timer1 : Timer2;
  if (!enabled) {
    t->stop();
  } else if (!t->isActive()) {
    t->start();
  }
}

void TForm1::ShowMessage(std::string_view text) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(), Utf8(text),
                              QMessageBox::Ok, this);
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
