#pragma once
// The laboratory logic: every handler of the window decides here and changes
// the window only through WindowPort. It never blocks and never pumps events:
// a run is a chain of wake-ups, one per step.

#include <chrono>
#include <string_view>

#include "lab/clock.h"
#include "lab/lab_state.h"
#include "lab/window_port.h"

namespace lab {

inline constexpr std::string_view kVerdictRight = "Верно!!!";
inline constexpr std::string_view kVerdictWrong = "Верное решение здесь :";
inline constexpr std::string_view kNoResult = "Не введен результат!!!";
// What screen readers are told of what a sighted pupil sees happen.
inline constexpr std::string_view kRunStarted = "Маятник запущен";
inline constexpr std::string_view kRunEnded = "Маятник остановлен. Время колебаний, с : ";
inline constexpr std::string_view kEnterResult = "Введите результат с точностью до сотых долей";
inline constexpr std::string_view kResetDone = "Сброс выполнен";
// Why "пуск" does nothing at amplitude 0.
inline constexpr std::string_view kSetAmplitudeFirst = "Сначала установите амплитуду";

class Laboratory {
 public:
  Laboratory(WindowPort& window, const MonotonicClock& clock);

  const LabState& State() const { return state_; }

  // Geometry and scene.
  std::int32_t ThreadEndY(std::int32_t x) const;
  double ComputeStepTime() const;
  void ClearThread();
  void DrawThread();
  void PlaceBob();

  // The window exists: hang the pendulum at rest.
  void FormCreate();
  // The window is closing: a run in progress ends without another step.
  void FormClose();

  // Settings.
  void UpDown1Click();
  void UpDown2Click();
  void UpDown3Click();

  // The run.
  void Btn_puskClick();
  void StepDue();  // the wake-up asked for with WindowPort::WakeAt
  void Stop();
  void Timer1Timer();
  void Timer2Timer();

  // The answer. Edit5KeyPress returns the character the field should take,
  // or 0 to suppress it.
  char32_t Edit5KeyPress(char32_t key);
  // May throw ConversionError on a pasted text that is not a number; the
  // window's handler boundary reports it.
  void Btn_provClick();

  void Btn_sbrosClick();

 private:
  void MoveBob();  // one step along the circle, turning at the ends
  void BeginStep();
  TimePoint StepDeadline() const;
  int Position(Spinner spinner) const { return window_.SpinnerPosition(spinner); }

  WindowPort& window_;
  const MonotonicClock& clock_;
  LabState state_;

  // The run's schedule: the wait of step k ends at origin + (k − originStep)
  // × stepTime, so drawing time and timer lateness never add up.
  struct Schedule {
    TimePoint origin;
    std::int32_t originStep = 0;
    TimePoint deadline;
  } schedule_;
};

}  // namespace lab
