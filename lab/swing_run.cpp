// The run: one wake-up per step drawn, on absolute deadlines.

#include "lab/laboratory.h"
#include "lab/number_text.h"

namespace lab {

namespace {

// The whole nanoseconds nearest to the Extended nearest to seconds × 10^9.
std::chrono::nanoseconds Seconds(Extended seconds) {
  return std::chrono::nanoseconds((seconds * 1'000'000'000).NearestInteger());
}

// Longer than a busy machine's scheduling holds (a tenth of a core is held
// 90 ms in each 100), shorter than a pause the pupil sees the pendulum stop for.
constexpr std::chrono::milliseconds kLongestStall{300};

}  // namespace

void Laboratory::Btn_puskClick() {
  state_.amplitudePx = Position(Spinner::UpDown1) * kAmplitudePxPerCm;
  if (state_.amplitudePx == 0) {
    // A sighted pupil sees the pendulum hang still; a blind one is told why.
    window_.Announce(kSetAmplitudeFirst);
    return;
  }
  state_.running = 1;
  state_.swingCount = Position(Spinner::UpDown3);
  window_.SetTimerEnabled(Timer::Timer1, true);
  // Off the controls about to be disabled, which would hand the focus to the
  // next button (the calculator, opened by a second Space), and onto the
  // swinging pendulum, where no key does anything and nothing is read out
  // as it moves.
  window_.SetFocus(Control::Img_nit);
  for (Control c : {Control::Btn_pusk, Control::UpDown1, Control::UpDown2, Control::UpDown3}) {
    window_.SetEnabled(c, false);
  }
  schedule_.origin = clock_.Now();
  schedule_.originStep = state_.stepCount;
  BeginStep();
  window_.Announce(kRunStarted);
}

TimePoint Laboratory::StepDeadline() const {
  const int steps = state_.stepCount + 1 - schedule_.originStep;
  return schedule_.origin + Seconds(Extended(steps) * state_.stepTime);
}

void Laboratory::MoveBob() {
  if (state_.bobX > state_.pivotX + state_.amplitudePx - 1) state_.stepDx = -kStepPx;
  if (state_.bobX < state_.pivotX - state_.amplitudePx + 1) state_.stepDx = +kStepPx;
  state_.bobX += state_.stepDx;
  state_.bobY = ThreadEndY(state_.bobX);
}

// Draws the next step and asks to be woken when it has been shown long enough.
void Laboratory::BeginStep() {
  MoveBob();
  DrawThread();
  PlaceBob();
  schedule_.deadline = StepDeadline();
  window_.WakeAt(schedule_.deadline);
}

void Laboratory::StepDue() {
  if (state_.running == 0) return;
  const TimePoint now = clock_.Now();
  if (now < schedule_.deadline) {  // a timer may fire a little early
    window_.WakeAt(schedule_.deadline);
    return;
  }
  ClearThread();
  if (now - schedule_.deadline > kLongestStall) {
    // Held, not stalled: the run goes on from now, late by the hold.
    schedule_.origin = now;
    schedule_.originStep = state_.stepCount + 1;
  }
  // Steps whose time ran out during a stall are counted and passed through
  // unseen, so the bob is drawn where the schedule has it now.
  for (;;) {
    ++state_.stepCount;
    state_.elapsedTime = (Extended(state_.stepCount + 1) * state_.stepTime).ToDouble();
    if (state_.stepCount == 2 * state_.amplitudePx * state_.swingCount) {
      Stop();
      return;
    }
    if (StepDeadline() > now) break;
    MoveBob();
  }
  BeginStep();
}

void Laboratory::Stop() {
  // The whole run's time, not whatever the last display tick caught.
  const Extended runTime = Extended(2 * state_.amplitudePx * state_.swingCount) * state_.stepTime;
  state_.running = 0;
  state_.stepCount = 0;
  window_.SetTimerEnabled(Timer::Timer1, false);
  window_.SetTimerEnabled(Timer::Timer2, true);
  const std::string shownTime = FormatFixed(runTime.ToDouble());
  window_.SetText(TextControl::Edit4, shownTime);
  window_.SetEnabled(Control::Btn_pusk, false);
  window_.SetEnabled(Control::Btn_prov, true);
  window_.SetEnabled(Control::Edit5, true);
  window_.SetFocus(Control::Edit5);
  PlaceBob();
  DrawThread();
  window_.SetVisible(Control::Label3, true);
  // After the focus has moved: a screen reader says the focus first.
  window_.Announce(std::string(kRunEnded) + shownTime + ". " + std::string(kEnterResult));
}

void Laboratory::FormClose() {
  state_.running = 0;
  window_.CancelWake();
}

void Laboratory::Timer1Timer() { window_.SetText(TextControl::Edit4, FormatFixed(state_.elapsedTime)); }

void Laboratory::Timer2Timer() {
  const bool navy = window_.FontColor(Control::Label3) == kNavy;
  window_.SetFontColor(Control::Label3, navy ? kGreen : kNavy);
}

}  // namespace lab
