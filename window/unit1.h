#pragma once
// The laboratory window. Its controls come from the layout table, whose rows
// name the handlers they drive; it carries out what the laboratory logic asks
// of it through WindowPort.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "lab/laboratory.h"
#include "window/form_builder.h"
#include "window/wake_clock.h"

class QKeyEvent;
class QScreen;
class QTimer;

namespace form {
class Announcement;
class PendulumScene;
class UpDown;
}  // namespace form

class TForm1 : public QWidget, private lab::WindowPort {
 public:
  // The window runs on `clock`, which outlives it.
  explicit TForm1(form::WakeClock& clock, QWidget* parent = nullptr);
  ~TForm1() override;

  lab::Laboratory& Lab() { return lab_; }

  // A control (or timer, or picture of the scene) by its name in the layout,
  // which is its object name.
  template <class T = QWidget>
  T* Control(const char* name) const {
    return findChild<T*>(QString::fromLatin1(name));
  }

  // The window is drawn at this share of its layout's size: 1 where it fits
  // its screen as it is, less where it would not. Once shown it follows the
  // screen by itself.
  double Scale() const { return scale_; }
  void SetScale(double scale);

  // The screen to centre on and fit to when shown (the one the display
  // session switched); without one, the window's own. Not yet shown, the
  // window is fitted to it at once.
  void CentreOn(QScreen* screen);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormKeyPress(const QKeyEvent& event);
  bool Edit5KeyPress(const QKeyEvent& event);
  // No exception crosses the event loop: it ends the handler and is shown.
  void Guarded(const std::function<void()>& handler);
  // What a layout row's click, change or tick runs, guarded.
  std::function<void()> Slot(form::Handler handler);
  // Scaled down where the whole window would not fit the available area of
  // the screen it was shown on, and centred there.
  void Refit();
  void FitTo(const QScreen& screen);

  // WindowPort
  int SpinnerPosition(lab::Spinner spinner) const override;
  void SetSpinnerPosition(lab::Spinner spinner, int position) override;
  std::string Text(lab::TextControl control) const override;
  void SetText(lab::TextControl control, std::string_view text) override;
  void SetEnabled(lab::Control control, bool enabled) override;
  void SetVisible(lab::Control control, bool visible) override;
  void SetFocus(lab::Control control) override;
  lab::Rgb FontColor(lab::Control control) const override;
  void SetFontColor(lab::Control control, lab::Rgb colour) override;
  void FillThreadArea() override;
  void DrawThreadLine(lab::Point from, lab::Point to, lab::Rgb pen) override;
  int PictureLeft(lab::Picture picture) const override;
  void SetPictureLeft(lab::Picture picture, int left) override;
  void MovePicture(lab::Picture picture, int left, int top) override;
  void SetTimerEnabled(lab::Timer timer, bool enabled) override;
  void ShowMessage(std::string_view text) override;
  void Announce(std::string_view text) override;
  void WakeAt(lab::TimePoint deadline) override;
  void CancelWake() override;

  form::WakeClock& clock_;
  lab::Laboratory lab_;
  // The controls by the names the logic gives them, from the layout table.
  std::map<lab::Control, QWidget*> controls_;
  std::map<lab::TextControl, QWidget*> texts_;
  std::map<lab::Spinner, form::UpDown*> spinners_;
  std::vector<form::BuiltControl> built_;
  std::map<lab::Timer, QTimer*> timers_;
  std::map<lab::Control, lab::Rgb> fontColours_;  // as the logic set them
  bool highContrast_ = false;  // the theme's colours, not the layout's
  form::PendulumScene* scene_ = nullptr;  // the thread area and its pictures
  form::Announcement* news_ = nullptr;  // what screen readers are told
  QPointer<QScreen> home_;
  double scale_ = 1.0;
  // The screen it was fitted to, fitted again at each change of it from the
  // first show on.
  QPointer<QScreen> fittedTo_;
  // Shown before: a window manager may have framed it since.
  bool shown_ = false;
};
