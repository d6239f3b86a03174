// The program's clock on the real steady clock and Qt's timer: never woken
// before the deadline, one wake-up at a time.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <chrono>
#include <optional>

#include "window/wake_clock.h"

namespace {

using namespace std::chrono_literals;

TEST(SteadyWakeClock, WakesAtTheDeadlineOrLaterNeverBefore) {
  form::SteadyWakeClock clock;
  // Between two milliseconds, where a rounded-down wait would be early.
  const lab::TimePoint deadline = clock.Now() + 15ms + 300us;
  std::optional<lab::TimePoint> woken;
  clock.WakeAt(deadline, [&] { woken = clock.Now(); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return woken.has_value(); }, 5000));
  EXPECT_GE(*woken, deadline);
}

TEST(SteadyWakeClock, ANewRequestReplacesThePendingOne) {
  form::SteadyWakeClock clock;
  int first = 0;
  int second = 0;
  clock.WakeAt(clock.Now() + 5ms, [&] { ++first; });
  clock.WakeAt(clock.Now() + 10ms, [&] { ++second; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return second == 1; }, 5000));
  EXPECT_EQ(first, 0) << "due before the second, so it would have come first";
}

TEST(SteadyWakeClock, ACancelledWakeUpNeverComes) {
  form::SteadyWakeClock clock;
  int woken = 0;
  clock.WakeAt(clock.Now() + 5ms, [&] { ++woken; });
  clock.CancelWake();
  // A timer due after it: by its tick the wake-up would have come.
  bool later = false;
  QTimer::singleShot(20ms, Qt::PreciseTimer, [&] { later = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 5000));
  EXPECT_EQ(woken, 0);
}

// As a run does it: each wake-up asks for the next, some already past.
TEST(SteadyWakeClock, AWakeUpMayAskForTheNext) {
  form::SteadyWakeClock clock;
  const lab::TimePoint start = clock.Now();
  int woken = 0;
  std::function<void()> step = [&] {
    if (++woken < 3) clock.WakeAt(start + woken * 2ms, step);
  };
  clock.WakeAt(start - 1s, step);
  ASSERT_TRUE(QTest::qWaitFor([&] { return woken == 3; }, 5000));
  EXPECT_GE(clock.Now(), start + 4ms);
}

}  // namespace
