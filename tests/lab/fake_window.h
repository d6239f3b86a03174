#pragma once
// A window that records what the laboratory did to it, a clock moved by hand,
// and a harness that plays the pupil.

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lab/laboratory.h"

namespace labtest {

using namespace lab;

struct Line {
  Point from;
  Point to;
  Rgb pen;
  friend bool operator==(const Line&, const Line&) = default;
};

class FakeClock final : public MonotonicClock {
 public:
  TimePoint Now() const override { return now; }
  TimePoint now{std::chrono::hours(1)};
};

class FakeWindow final : public WindowPort {
 public:
  FakeWindow() {
    // As the window is laid out.
    for (Spinner s : {Spinner::UpDown1, Spinner::UpDown2, Spinner::UpDown3}) positions[s] = RangeOf(s).start;
    texts = {{TextControl::Edit4, "0"}, {TextControl::Edit5, ""}, {TextControl::Edit6, ""},
             {TextControl::Lbl_vern, ""}};
    enabled = {{Control::Btn_pusk, true}, {Control::Btn_prov, true}, {Control::UpDown1, true},
               {Control::UpDown2, true},  {Control::UpDown3, true},  {Control::Edit5, false},
               {Control::Edit6, true},    {Control::Label3, true}};
    visible = {{Control::Btn_pusk, true}, {Control::Btn_prov, true}, {Control::UpDown1, true},
               {Control::UpDown2, true},  {Control::UpDown3, true},  {Control::Edit5, true},
               {Control::Edit6, false},   {Control::Label3, false}};
    timers = {{Timer::Timer1, false}, {Timer::Timer2, false}};
    pictureLeft = {{Picture::Img_ball, 106}, {Picture::Img_ten, 102}};
    pictureTop = {{Picture::Img_ball, 591}, {Picture::Img_ten, 640}};
  }

  int SpinnerPosition(Spinner s) const override { return positions.at(s); }
  void SetSpinnerPosition(Spinner s, int p) override { positions[s] = p; }
  std::string Text(TextControl c) const override { return texts.at(c); }
  void SetText(TextControl c, std::string_view t) override { texts[c] = std::string(t); }
  void SetEnabled(Control c, bool on) override { enabled[c] = on; }
  void SetVisible(Control c, bool on) override { visible[c] = on; }
  void SetFocus(Control c) override { focus = c; }
  Rgb FontColor(Control) const override { return label3Colour; }
  void SetFontColor(Control, Rgb colour) override { label3Colour = colour; }
  void FillThreadArea() override {
    lines.clear();
    ++fills;
  }
  void DrawThreadLine(Point from, Point to, Rgb pen) override { lines.push_back({from, to, pen}); }
  int PictureLeft(Picture p) const override { return pictureLeft.at(p); }
  void SetPictureLeft(Picture p, int left) override { pictureLeft[p] = left; }
  void MovePicture(Picture p, int left, int top) override {
    pictureLeft[p] = left;
    pictureTop[p] = top;
  }
  void SetTimerEnabled(Timer t, bool on) override { timers[t] = on; }
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  void Announce(std::string_view text) override { announced.emplace_back(text); }
  void WakeAt(TimePoint deadline) override { wake = deadline; }
  void CancelWake() override { wake.reset(); }

  std::map<Spinner, int> positions;
  std::map<TextControl, std::string> texts;
  std::map<Control, bool> enabled;
  std::map<Control, bool> visible;
  std::map<Timer, bool> timers;
  std::map<Picture, int> pictureLeft;
  std::map<Picture, int> pictureTop;
  std::optional<Control> focus;
  Rgb label3Colour = kNavy;
  std::vector<Line> lines;  // drawn since the last fill
  int fills = 0;
  std::vector<std::string> messages;
  std::vector<std::string> announced;  // told to screen readers, in order
  std::optional<TimePoint> wake;
};

inline Control ControlOf(Spinner s) {
  switch (s) {
    case Spinner::UpDown1:
      return Control::UpDown1;
    case Spinner::UpDown2:
      return Control::UpDown2;
    case Spinner::UpDown3:
      return Control::UpDown3;
  }
  return Control::UpDown1;
}

// The window and the logic as the program wires them, with the pupil's moves.
struct Bench {
  FakeWindow window;
  FakeClock clock;
  Laboratory lab{window, clock};

  Bench() { lab.FormCreate(); }

  const LabState& state() const { return lab.State(); }

  void SetAmplitude(int cm) {
    window.positions[Spinner::UpDown1] = cm;
    lab.UpDown1Click();
  }
  void SetLength(int cm) {
    window.positions[Spinner::UpDown2] = cm;
    lab.UpDown2Click();
  }
  void SetSwings(int n) {
    window.positions[Spinner::UpDown3] = n;
    lab.UpDown3Click();
  }
  // One click on a spinner's arrow (delta +1 or -1) as the real spinner takes
  // it: a disabled spinner or one at the end of its range changes nothing and
  // runs no handler. Returns whether the handler ran.
  bool Spin(Spinner s, int delta) {
    if (!window.enabled.at(ControlOf(s))) return false;
    const SpinnerRange range = RangeOf(s);
    const int from = window.positions.at(s);
    const int to = std::clamp(from + delta, range.minimum, range.maximum);
    if (to == from) return false;
    window.positions[s] = to;
    switch (s) {
      case Spinner::UpDown1:
        lab.UpDown1Click();
        break;
      case Spinner::UpDown2:
        lab.UpDown2Click();
        break;
      case Spinner::UpDown3:
        lab.UpDown3Click();
        break;
    }
    return true;
  }
  // Lets the clock reach the pending deadline and delivers the wake-up.
  bool NextStep() {
    if (!window.wake) return false;
    clock.now = std::max(clock.now, *window.wake);
    window.wake.reset();
    lab.StepDue();
    return true;
  }
  // Steps until nothing is pending; returns the number of wake-ups.
  int RunToEnd() {
    int steps = 0;
    while (NextStep()) ++steps;
    return steps;
  }
  void Type(std::u32string_view keys) {
    for (char32_t key : keys) {
      const char32_t taken = lab.Edit5KeyPress(key);
      std::string& text = window.texts[TextControl::Edit5];
      if (taken == 8) {
        if (!text.empty()) text.pop_back();  // digits and commas are one byte
      } else if (taken != 0) {
        text.push_back(static_cast<char>(taken));
      }
    }
  }
  std::string Text(TextControl c) const { return window.texts.at(c); }
  Line Thread() const { return window.lines.back(); }
};

}  // namespace labtest
