#pragma once
// The window's clock for the window tests: it stands still until a test moves
// it, and then wakes the window at each deadline it passes, reading exactly
// that deadline, so that a whole run takes no real time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "window/wake_clock.h"

namespace formtest {

class VirtualClock final : public form::WakeClock {
 public:
  lab::TimePoint Now() const override { return now_; }
  void WakeAt(lab::TimePoint deadline, std::function<void()> due) override {
    wake_ = Wake{deadline, std::move(due)};
  }
  void CancelWake() override { wake_.reset(); }

  bool WakePending() const { return wake_.has_value(); }

  // On by `period`, with every wake-up due on the way; returns how many.
  int Advance(std::chrono::steady_clock::duration period) {
    const lab::TimePoint end = now_ + period;
    int woken = 0;
    while (wake_ && wake_->deadline <= end) {
      WakeNow();
      ++woken;
    }
    now_ = end;
    return woken;
  }

  // From wake-up to wake-up until none is asked for: a run to its end.
  // Returns how many there were.
  int RunOut() {
    // The longest run has 5,000 steps; one that never ends is a failure.
    constexpr int kMost = 1'000'000;
    int woken = 0;
    while (wake_ && woken < kMost) {
      WakeNow();
      ++woken;
    }
    EXPECT_FALSE(wake_) << "still asking for wake-ups after " << woken;
    return woken;
  }

 private:
  struct Wake {
    lab::TimePoint deadline;
    std::function<void()> due;
  };

  void WakeNow() {
    Wake wake = std::move(*wake_);
    wake_.reset();  // the call may ask for the next one
    now_ = std::max(now_, wake.deadline);
    wake.due();
  }

  lab::TimePoint now_{std::chrono::hours(1)};
  std::optional<Wake> wake_;
};

}  // namespace formtest
