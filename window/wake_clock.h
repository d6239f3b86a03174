#pragma once
// The window's time base: the clock the laboratory reads, and one wake-up on
// it. The program runs on the steady clock; window tests on a virtual one
// they move by hand, so that a whole run takes no real time.

#include <QTimer>
#include <functional>

#include "lab/clock.h"

namespace form {

class WakeClock : public lab::MonotonicClock {
 public:
  // Calls `due` once, when the clock reads `deadline` or later. One wake-up
  // is pending at a time: a new request replaces it.
  virtual void WakeAt(lab::TimePoint deadline, std::function<void()> due) = 0;
  virtual void CancelWake() = 0;
};

// The steady clock, with a precise single-shot timer from the event loop.
class SteadyWakeClock final : public WakeClock {
 public:
  SteadyWakeClock();

  lab::TimePoint Now() const override { return clock_.Now(); }
  void WakeAt(lab::TimePoint deadline, std::function<void()> due) override;
  void CancelWake() override;

 private:
  lab::SteadyClock clock_;
  QTimer timer_;
  std::function<void()> due_;
};

}  // namespace form
