#include "window/wake_clock.h"

#include <algorithm>
#include <chrono>

namespace form {

SteadyWakeClock::SteadyWakeClock() {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // `due` may ask for the next wake-up, which replaces this one.
    const std::function<void()> due = std::move(due_);
    due_ = nullptr;
    if (due) due();
  });
}

void SteadyWakeClock::WakeAt(lab::TimePoint deadline, std::function<void()> due) {
  due_ = std::move(due);
  // Whole milliseconds, rounded up: the timer never wakes early by its own
  // rounding.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - Now());
  timer_.start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
}

void SteadyWakeClock::CancelWake() {
  timer_.stop();
  due_ = nullptr;
}

}  // namespace form
