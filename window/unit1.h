#pragma once
// The laboratory window. It forwards every handler to the laboratory logic
// and carries out what the logic asks of it through WindowPort; its controls
// come from the layout table.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "lab/laboratory.h"
#include "window/display_mode.h"
#include "window/form_builder.h"

class QKeyEvent;
class QScreen;
class QTimer;

namespace form {
class ThreadCanvas;
class UpDown;
}  // namespace form

class TForm1 : public QWidget, private lab::WindowPort {
 public:
  // The display size the window was laid out for.
  static constexpr shell::ScreenSize kLabScreen{1024, 768};

  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  lab::Laboratory& Lab() { return lab_; }

  // A control (or timer) by its name in the layout, which is its object name.
  template <class T = QWidget>
  T* Control(const char* name) const {
    return findChild<T*>(QString::fromLatin1(name));
  }

  // The window is drawn at this share of its layout's size: 1 where it fits
  // its screen as it is, less where it would not. Once shown it follows the
  // screen by itself.
  double Scale() const { return scale_; }
  void SetScale(double scale);

  // Handlers, each forwarding to the logic.
  void UpDown1Click();
  void UpDown2Click();
  void UpDown3Click();
  void Btn_puskClick();
  void Btn_provClick();
  void Btn_sbrosClick();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void Timer1Timer();
  void Timer2Timer();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void FormKeyPress(const QKeyEvent& event);
  bool Edit5KeyPress(const QKeyEvent& event);
  // No exception crosses the event loop: it ends the handler and is shown.
  void Guarded(const std::function<void()>& handler);
  // Scaled down where the whole window would not fit the available area of
  // the screen it was shown on, and centred there.
  void Refit();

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
  void WakeAt(lab::TimePoint deadline) override;
  void CancelWake() override;

  lab::SteadyClock clock_;
  lab::Laboratory lab_;
  // The controls by the names the logic gives them, from the layout table.
  std::map<lab::Control, QWidget*> controls_;
  std::map<lab::TextControl, QWidget*> texts_;
  std::map<lab::Spinner, form::UpDown*> spinners_;
  struct MovablePicture {
    QWidget* widget;
    QPoint at;  // where the logic put it, in the layout's pixels
  };
  std::map<lab::Picture, MovablePicture> pictures_;
  std::vector<form::BuiltControl> built_;
  std::map<lab::Timer, QTimer*> timers_;
  form::ThreadCanvas* canvas_ = nullptr;
  QTimer* stepTimer_;
  // The display from before the switch; none where nothing was switched.
  std::optional<shell::SavedScreen> savedScreen_;
  double scale_ = 1.0;
  // The screen it was fitted to, fitted again at each change of it from the
  // first show on.
  QPointer<QScreen> fittedTo_;
};
