#pragma once
// The run's time base. The logic only reads it; the program passes the steady
// clock, tests a virtual one they move by hand.

#include <chrono>

namespace lab {

using TimePoint = std::chrono::steady_clock::time_point;

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual TimePoint Now() const = 0;
};

class SteadyClock final : public MonotonicClock {
 public:
  TimePoint Now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace lab
