#pragma once
// The program's steady clock, telling a watcher after each wake-up it served:
// a step of the run is taken in a wake-up.

#include <functional>
#include <utility>

#include "window/wake_clock.h"

namespace bench {

class StepClock final : public form::WakeClock {
 public:
  lab::TimePoint Now() const override { return clock_.Now(); }
  void WakeAt(lab::TimePoint deadline, std::function<void()> due) override {
    clock_.WakeAt(deadline, [this, due = std::move(due)] {
      due();
      if (woke) woke();
    });
  }
  void CancelWake() override { clock_.CancelWake(); }

  std::function<void()> woke;

 private:
  form::SteadyWakeClock clock_;
};

}  // namespace bench
