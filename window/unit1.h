#pragma once
// The laboratory window. It builds its controls from the layout table,
// forwards every handler to the laboratory logic and carries out what the
// logic asks of it through WindowPort.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <future>
#include <optional>

#include "lab/laboratory.h"
#include "window/controls.h"
#include "window/display_mode.h"

class TForm1 : public QWidget, private lab::WindowPort {
 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  lab::Laboratory& Lab() { return lab_; }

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

  // Controls, named as in the layout (they are also their object names).
  Shape *Shape1, *Shape2, *Shape3, *Shape4, *Shape5;
  QLabel *Label1, *Label2, *Label3, *Label8, *Label9, *Label10, *Lbl_vern, *Label11, *Label12, *Label13,
      *Label14;
  ThreadCanvas* Img_nit;
  QLabel *Image1, *Img_ball, *Img_ten, *Image3, *Image2;
  QPushButton *Btn_pusk, *SpeedButton1, *Btn_prov, *Btn_sbros, *SpeedButton2;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6;
  UpDown *UpDown1, *UpDown2, *UpDown3;
  QScrollArea* ScrollBox1;
  QTimer *Timer1, *Timer2;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void WireHandlers();
  void StartDisplaySwitch();
  // Waits for the switch begun at construction; keeps the size to restore.
  void AwaitDisplaySwitch();
  void FormCreate();
  void FormDestroy();
  bool FormKeyPress(QKeyEvent* event);
  bool Edit5KeyPress(QKeyEvent* event);
  void CentreOnScreen();
  // No exception crosses the event loop: it ends the handler and is shown.
  void Guarded(const std::function<void()>& handler);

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
  void SetPictureTop(lab::Picture picture, int top) override;
  void SetTimerEnabled(lab::Timer timer, bool enabled) override;
  void ShowMessage(std::string_view text) override;
  void WakeAt(lab::TimePoint deadline) override;
  void CancelWake() override;

  QWidget* ControlOf(lab::Control control) const;
  QLineEdit* TextFieldOf(lab::TextControl control) const;
  UpDown* SpinnerOf(lab::Spinner spinner) const;
  QLabel* PictureOf(lab::Picture picture) const;

  lab::SteadyClock clock_;
  lab::Laboratory lab_;
  QTimer* stepTimer_;
  // The screen size from before the switch, once the switch is made.
  std::future<std::optional<shell::ScreenSize>> displaySwitch_;
  std::optional<shell::ScreenSize> savedScreen_;
  bool switched_ = false;
};
