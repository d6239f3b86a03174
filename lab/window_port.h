#pragma once
// The window operations the laboratory logic needs, and nothing more. The real
// window implements them with Qt widgets; tests with a recording fake.

#include <string>
#include <string_view>

#include "lab/clock.h"
#include "lab/colours.h"

namespace lab {

// Controls whose enabled or visible state, focus or font colour the logic sets.
enum class Control { Btn_pusk, Btn_prov, UpDown1, UpDown2, UpDown3, Edit5, Edit6, Label3, Img_nit };
// Controls whose text the logic reads or writes.
enum class TextControl { Edit4, Edit5, Edit6, Lbl_vern };
enum class Spinner { UpDown1, UpDown2, UpDown3 };
enum class Picture { Img_ball, Img_ten };
enum class Timer { Timer1, Timer2 };

// A spinner's range and the position the window starts with.
struct SpinnerRange {
  int minimum;
  int maximum;
  int start;
};

constexpr SpinnerRange RangeOf(Spinner spinner) {
  switch (spinner) {
    case Spinner::UpDown1:
      return {0, 5, 0};  // amplitude, cm
    case Spinner::UpDown2:
      return {25, 100, 100};  // thread length, cm
    case Spinner::UpDown3:
      return {5, 50, 10};  // oscillations
  }
  return {0, 0, 0};
}

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

class WindowPort {
 public:
  virtual ~WindowPort() = default;

  virtual int SpinnerPosition(Spinner spinner) const = 0;
  // Setting a position from code runs no handler.
  virtual void SetSpinnerPosition(Spinner spinner, int position) = 0;

  virtual std::string Text(TextControl control) const = 0;  // UTF-8
  virtual void SetText(TextControl control, std::string_view text) = 0;
  virtual void SetEnabled(Control control, bool enabled) = 0;
  virtual void SetVisible(Control control, bool visible) = 0;
  virtual void SetFocus(Control control) = 0;
  virtual Rgb FontColor(Control control) const = 0;
  virtual void SetFontColor(Control control, Rgb colour) = 0;

  // The thread area's canvas, in its own coordinates: a fill of the whole
  // area with its white brush, and a 1-pixel line that stays until the fill.
  virtual void FillThreadArea() = 0;
  virtual void DrawThreadLine(Point from, Point to, Rgb pen) = 0;

  virtual int PictureLeft(Picture picture) const = 0;
  virtual void SetPictureLeft(Picture picture, int left) = 0;
  // Left and top at once: one move of the picture on the screen.
  virtual void MovePicture(Picture picture, int left, int top) = 0;

  virtual void SetTimerEnabled(Timer timer, bool enabled) = 0;
  // A modal box with an OK button; the logic does not wait for it.
  virtual void ShowMessage(std::string_view text) = 0;
  // Tells screen readers `text` at once; the focus stays where it is and the
  // window looks the same.
  virtual void Announce(std::string_view text) = 0;

  // One pending wake-up: the window calls the logic's StepDue at or after the
  // deadline. A new request replaces the pending one.
  virtual void WakeAt(TimePoint deadline) = 0;
  virtual void CancelWake() = 0;
};

}  // namespace lab
