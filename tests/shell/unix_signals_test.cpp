#include "shell/unix_signals.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using shell::UnixSignals;

// Far beyond any normal delivery; only there so a fault cannot hang the test.
constexpr int kFallbackMs = 10000;

class UnixSignalsTest : public ::testing::TestWithParam<int> {};

// The signal arrives as terminationRequested from the event loop.
TEST_P(UnixSignalsTest, TurnsTheSignalIntoTerminationRequested) {
  UnixSignals unixSignals;
  unixSignals.Listen();
  int emitted = 0;
  QEventLoop loop;
  QObject::connect(&unixSignals, &UnixSignals::terminationRequested, &loop, [&] {
    ++emitted;
    loop.exit(0);
  });
  QTimer::singleShot(kFallbackMs, &loop, [&] { loop.exit(1); });

  ASSERT_EQ(kill(getpid(), GetParam()), 0);
  EXPECT_EQ(loop.exec(), 0) << "terminationRequested was not emitted";
  EXPECT_EQ(emitted, 1);
}

// One caught before anyone listens (the program still starting) is not lost.
TEST_P(UnixSignalsTest, ASignalCaughtBeforeListeningArrivesOnceListening) {
  UnixSignals unixSignals;
  ASSERT_EQ(kill(getpid(), GetParam()), 0);
  unixSignals.Listen();
  QEventLoop loop;
  QObject::connect(&unixSignals, &UnixSignals::terminationRequested, &loop, [&] { loop.exit(0); });
  QTimer::singleShot(kFallbackMs, &loop, [&] { loop.exit(1); });
  EXPECT_EQ(loop.exec(), 0) << "the early signal was lost";
}

// Where the program asks so, one before anyone listens ends the process as
// if it were not caught; once listening, it arrives as terminationRequested.
TEST_P(UnixSignalsTest, EndsAtOnceUntilListeningWhereAskedTo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        UnixSignals unixSignals(UnixSignals::Early::kEnds);
        raise(GetParam());
        std::_Exit(0);
      },
      ::testing::KilledBySignal(GetParam()), "");

  UnixSignals unixSignals(UnixSignals::Early::kEnds);
  unixSignals.Listen();
  QEventLoop loop;
  QObject::connect(&unixSignals, &UnixSignals::terminationRequested, &loop, [&] { loop.exit(0); });
  QTimer::singleShot(kFallbackMs, &loop, [&] { loop.exit(1); });
  ASSERT_EQ(kill(getpid(), GetParam()), 0);
  EXPECT_EQ(loop.exec(), 0) << "terminationRequested was not emitted";
}

volatile sig_atomic_t earlierHandlerRan = 0;
void EarlierHandler(int) { earlierHandlerRan = 1; }

// What was installed before comes back when the object goes.
TEST_P(UnixSignalsTest, PutsTheEarlierHandlerBack) {
  struct sigaction earlier {};
  earlier.sa_handler = EarlierHandler;
  sigemptyset(&earlier.sa_mask);
  struct sigaction original {};
  ASSERT_EQ(sigaction(GetParam(), &earlier, &original), 0);
  { UnixSignals unixSignals; }

  earlierHandlerRan = 0;
  raise(GetParam());
  EXPECT_EQ(earlierHandlerRan, 1);
  sigaction(GetParam(), &original, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Signals, UnixSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
