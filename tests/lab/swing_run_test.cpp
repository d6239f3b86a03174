// The run on a virtual clock: whole runs take microseconds.

#include <gtest/gtest.h>

#include "fake_window.h"
#include "phases.h"

namespace labtest {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The click itself draws the first position, so the list opens with 108, not with the rest
// position 110. At 10 px a centimetre one oscillation covers 40 px in moves of 2 px, which makes
// 20 positions, 200 for the ten.
TEST(SwingRun, OneCentimetreTenOscillationsVisitsEveryEvenPixel) {
  Bench b;
  b.SetAmplitude(1);
  b.lab.Btn_puskClick();
  std::vector<int> xs{b.state().bobX};
  while (b.NextStep()) {
    // The wake-up that ends the run draws no new position; recording it would put 110 in the list
    // twice.
    if (b.state().running) xs.push_back(b.state().bobX);
  }
  std::vector<int> expected;
  for (int swing = 0; swing < 10; ++swing) {
    for (int x = 108; x >= 90; x -= 2) expected.push_back(x);
    for (int x = 92; x <= 110; x += 2) expected.push_back(x);
  }
  EXPECT_EQ(xs, expected);
  EXPECT_EQ(b.state().bobX, 110) << "back at the right end";
}

TEST(SwingRun, EveryStepIsOnTheCircleAndShownWithItsThread) {
  Bench b;
  b.SetLength(25);
  b.SetAmplitude(5);
  b.lab.Btn_puskClick();
  // The first step is drawn over the held-out thread; each later one replaces
  // the one before.
  std::size_t threadsShown = 2;
  do {
    if (!b.state().running) break;
    const LabState& s = b.state();
    // The bob starts an even distance from the pivot and moves 2 px at a time, so an odd offset
    // means a wrong step.
    ASSERT_EQ((s.bobX - s.pivotX) % 2, 0);
    ASSERT_LE(std::abs(s.bobX - s.pivotX), s.amplitudePx);
    ASSERT_EQ(s.bobY, b.lab.ThreadEndY(s.bobX));
    ASSERT_EQ(b.window.lines.size(), threadsShown);
    threadsShown = 1;
    ASSERT_EQ(b.Thread().to, (Point{s.bobX, s.bobY}));
    ASSERT_EQ(b.window.pictureLeft.at(Picture::Img_ball), s.bobX + 5);
  } while (b.NextStep());
}

struct RunCase {
  int amplitudeCm, lengthCm, swings;
  // Twice the amplitude in pixels for each swing: 3 cm is 30 px, so 10 swings take 2 × 30 × 10 =
  // 600 steps.
  int steps;
  // Depends on length and swings but not on amplitude: the first three cases differ in step count
  // and all show 20,04, because a wider swing is cut into shorter steps.
  const char* shownTime;
};

class WholeRun : public testing::TestWithParam<RunCase> {};

TEST_P(WholeRun, EndsAtTheRightEndShowingTheWholeTime) {
  const RunCase c = GetParam();
  Bench b;
  b.SetLength(c.lengthCm);
  b.SetSwings(c.swings);
  b.SetAmplitude(c.amplitudeCm);
  b.lab.Btn_puskClick();
  EXPECT_TRUE(InPhase(b, Phase::Running, History::FromStartUp));
  const TimePoint start = b.clock.now;
  EXPECT_EQ(b.RunToEnd(), c.steps);
  EXPECT_EQ(b.Text(TextControl::Edit4), c.shownTime);
  EXPECT_TRUE(InPhase(b, Phase::Finished, History::FromStartUp));
  EXPECT_TRUE(b.window.visible.at(Control::Label3)) << "the prompt is shown";
  // The count goes back to zero when the run ends, so the number of steps has to come from
  // RunToEnd.
  EXPECT_EQ(b.state().stepCount, 0);
  EXPECT_EQ(b.state().bobX, 100 + 10 * c.amplitudeCm);
  EXPECT_EQ(b.Thread().to, (Point{b.state().bobX, b.state().bobY}));
  // The virtual wall time of the run is what the field shows.
  const double wall = std::chrono::duration<double>(b.clock.now - start).count();
  // Each deadline is rounded to a whole nanosecond, hence a tolerance instead of equality.
  EXPECT_NEAR(wall, c.steps * b.state().stepTime, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Settings, WholeRun,
                         testing::Values(RunCase{3, 100, 10, 600, "20,04"}, RunCase{1, 100, 10, 200, "20,04"},
                                         RunCase{5, 100, 10, 1000, "20,04"}, RunCase{2, 100, 50, 2000, "100,20"},
                                         RunCase{4, 50, 5, 400, "7,09"}, RunCase{5, 25, 5, 500, "5,01"}));

TEST(SwingRun, StartAtAmplitudeZeroDoesNothing) {
  Bench b;
  // A copy of the whole window, so that the comparisons below show that no control was locked and
  // no timer switched.
  const FakeWindow before = b.window;
  b.lab.Btn_puskClick();
  EXPECT_EQ(b.state().amplitudePx, 0);
  EXPECT_EQ(b.state().running, 0);
  EXPECT_EQ(b.window.enabled, before.enabled);
  EXPECT_EQ(b.window.timers, before.timers);
  EXPECT_FALSE(b.window.wake);
  EXPECT_TRUE(b.window.messages.empty());
}

// The position drawn by the click already stands for one step, so after k counted steps the time
// is k + 1 steps. The text tells the two apart: 30 steps would read 1,00.
TEST(SwingRun, TimeFieldShowsTheCountedTimeAheadByOneStep) {
  Bench b;
  b.SetAmplitude(3);
  b.lab.Btn_puskClick();
  b.lab.Timer1Timer();
  EXPECT_EQ(b.Text(TextControl::Edit4), "0,00") << "before the first step is counted";
  for (int i = 0; i < 30; ++i) b.NextStep();
  EXPECT_EQ(b.state().stepCount, 30);
  EXPECT_DOUBLE_EQ(b.state().elapsedTime, 31 * b.state().stepTime);
  b.lab.Timer1Timer();
  EXPECT_EQ(b.Text(TextControl::Edit4), "1,04");  // 31 × 0,0334
}

// k step times in whole nanoseconds, as the laboratory rounds them.
nanoseconds Steps(int k, double stepTime) {
  // The product is evaluated from left to right, so starting with Extended keeps both
  // multiplications in that type and rounds once, at the end. Rounding k steps together, not one
  // step k times, keeps the error from growing with k.
  return nanoseconds((Extended(k) * stepTime * 1'000'000'000).NearestInteger());
}

TEST(SwingRun, DeadlinesAreAbsoluteWhateverTheLateness) {
  Bench b;
  b.SetAmplitude(5);
  b.SetLength(25);  // 10 ms steps
  b.lab.Btn_puskClick();
  const TimePoint origin = b.clock.now;
  const double stepTime = b.state().stepTime;
  for (int k = 1; k <= 40; ++k) {
    ASSERT_TRUE(b.window.wake);
    // Measured from the click, not from the previous wake-up: if lateness leaked into the next
    // deadline, the sum would drift and fail here within a few steps.
    ASSERT_EQ(*b.window.wake - origin, Steps(k, stepTime)) << "step " << k;
    // Every wake-up arrives late by up to 0.9 of a step.
    b.clock.now = *b.window.wake + nanoseconds(static_cast<long>(stepTime * 0.9e9 * (k % 3) / 2));
    b.lab.StepDue();
  }
}

// One wake-up of a run comes late by `stall`, the rest on time.
struct StallCase {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  const char* name;
  int amplitudeCm, lengthCm;
  int wakeUp;  // which one is late, from 1
  milliseconds stall;
  int passed;  // steps counted then without being drawn
  // OnTime ends at the nominal end; WithTheStall ends when the stall does, as no steps are left to
  // catch up with; LateByTheStall shifts the rest of the schedule by the whole stall.
  enum End { OnTime, WithTheStall, LateByTheStall } end;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class Stall : public testing::TestWithParam<StallCase> {};

// Where the bob is drawn at each count of steps in a run on time.
std::vector<int> BobPerCount(int amplitudeCm, int lengthCm) {
  Bench b;
  b.SetLength(lengthCm);
  b.SetAmplitude(amplitudeCm);
  b.lab.Btn_puskClick();
  // Index 0 is the position drawn by the click, so the index equals stepCount as long as each
  // wake-up counts one step.
  std::vector<int> xs{b.state().bobX};
  while (b.NextStep()) xs.push_back(b.state().bobX);
  return xs;
}

TEST_P(Stall, IsCaughtUpUnlessItHoldsTheRunLonger) {
  const StallCase c = GetParam();
  const std::vector<int> onTime = BobPerCount(c.amplitudeCm, c.lengthCm);
  Bench b;
  b.SetLength(c.lengthCm);
  b.SetAmplitude(c.amplitudeCm);
  b.lab.Btn_puskClick();
  const TimePoint origin = b.clock.now;
  const int steps = 2 * b.state().amplitudePx * b.state().swingCount;
  const auto stepTime = std::chrono::duration<double>(b.state().stepTime);
  // Stops one short of the late wake-up, which is then made by hand to put the stall on the clock.
  for (int i = 1; i < c.wakeUp; ++i) b.NextStep();
  const int fills = b.window.fills;
  b.clock.now = *b.window.wake + c.stall;
  const TimePoint stallEnd = b.clock.now;
  // Cleared first, so that a wake-up found afterwards can only have been set by StepDue.
  b.window.wake.reset();
  b.lab.StepDue();
  // The late step itself plus those passed over. In FourSteps, 150 ms holds four whole steps of
  // 33.4 ms, so wake-up 10 leaves the count at 14.
  const int counted = c.wakeUp + c.passed;
  // Once the count reaches the total the run is over and there is no next deadline to check, as in
  // OverTheLastStep: 595 + 5 = 600.
  if (counted < steps) {
    EXPECT_EQ(b.state().stepCount, counted);
    EXPECT_DOUBLE_EQ(b.state().elapsedTime, (counted + 1) * b.state().stepTime) << "counted in steps";
    EXPECT_EQ(b.window.fills, fills + 1) << "cleared once, whatever was passed";
    ASSERT_EQ(b.window.lines.size(), 1U);
    EXPECT_EQ(b.state().bobX, onTime[counted]) << "drawn where the run on time has it";
    EXPECT_EQ(b.Thread().to, (Point{b.state().bobX, b.state().bobY}));
    ASSERT_TRUE(b.window.wake);
    EXPECT_GT(*b.window.wake, stallEnd);
    EXPECT_LE(*b.window.wake - stallEnd, stepTime) << "the next deadline is the step due now";
  }
  b.RunToEnd();
  EXPECT_EQ(b.state().running, 0);
  // Holds even after a hold of 20 s, because the field adds up steps and does not read the clock.
  EXPECT_EQ(b.Text(TextControl::Edit4), "20,04");
  EXPECT_EQ(b.state().bobX, 100 + 10 * c.amplitudeCm) << "back at the right end";
  const TimePoint nominalEnd = origin + Steps(steps, b.state().stepTime);
  const TimePoint expectedEnd = c.end == StallCase::OnTime         ? nominalEnd
                                : c.end == StallCase::WithTheStall ? stallEnd
                                                                   : nominalEnd + c.stall;
  EXPECT_LE(std::chrono::abs(b.clock.now - expectedEnd), nanoseconds(2))
      << "ended " << std::chrono::duration<double, std::milli>(b.clock.now - nominalEnd).count()
      << " ms after the nominal end";
}

// 3 cm at 100 cm: steps of 33.4 ms, 600 of them; 5 cm: 20.04 ms, 1000.
INSTANTIATE_TEST_SUITE_P(
    Run, Stall,
    testing::Values(StallCase{"WithinAStep", 3, 100, 10, milliseconds(30), 0, StallCase::OnTime},
                    StallCase{"FourSteps", 3, 100, 10, milliseconds(150), 4, StallCase::OnTime},
                    StallCase{"AtTheFirstStep", 5, 100, 1, milliseconds(100), 4, StallCase::OnTime},
                    StallCase{"TheLongestCaughtUp", 5, 100, 300, milliseconds(300), 14, StallCase::OnTime},
                    StallCase{"OverTheLastStep", 3, 100, 595, milliseconds(250), 5, StallCase::WithTheStall},
                    StallCase{"OnTheLastStep", 3, 100, 600, milliseconds(200), 0, StallCase::WithTheStall},
                    StallCase{"AHold", 3, 100, 10, milliseconds(301), 0, StallCase::LateByTheStall},
                    StallCase{"ALongHold", 5, 100, 500, milliseconds(20'000), 0, StallCase::LateByTheStall}),
    [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

// A machine that holds the program most of the time (a tenth of a core):
// every wake-up comes late, and the run still ends within a stall of time.
TEST(SwingRun, StallsAtEveryWakeUpStillEndTheRunOnTime) {
  Bench b;
  b.SetLength(25);
  b.SetSwings(5);
  b.SetAmplitude(5);  // 500 steps of 10 ms
  b.lab.Btn_puskClick();
  const TimePoint origin = b.clock.now;
  // Made with the default ten swings, so the list is longer than this run and covers every count
  // in it.
  const std::vector<int> onTime = BobPerCount(5, 25);
  int wakeUps = 0;
  // The run is over when StepDue leaves no wake-up behind, which is why the old one is cleared
  // before each call.
  while (b.window.wake) {
    b.clock.now = *b.window.wake + milliseconds(90);
    b.window.wake.reset();
    b.lab.StepDue();
    ++wakeUps;
    // The count is reset at the end, so it is a valid index only while the run lasts.
    if (b.state().running) {
      ASSERT_EQ(b.state().bobX, onTime[b.state().stepCount]) << "wake-up " << wakeUps;
    }
  }
  EXPECT_EQ(b.Text(TextControl::Edit4), "5,01");
  // A stall of 90 ms holds eight whole steps of 10.02 ms, so each wake-up counts nine: 55 of them
  // reach 495 and the 56th finishes the run.
  EXPECT_LE(wakeUps, 500 / 9 + 1) << "one per stall, not one per step";
  const TimePoint nominalEnd = origin + Steps(500, b.state().stepTime);
  EXPECT_GE(b.clock.now, nominalEnd);
  EXPECT_LE(b.clock.now - nominalEnd, milliseconds(90));
}

TEST(SwingRun, AnEarlyWakeUpWaitsForTheSameDeadline) {
  Bench b;
  b.SetAmplitude(2);
  b.lab.Btn_puskClick();
  const TimePoint deadline = *b.window.wake;
  const Line shown = b.Thread();
  b.clock.now = deadline - milliseconds(1);
  b.lab.StepDue();
  EXPECT_EQ(b.state().stepCount, 0);
  // The early call must leave the deadline as it was; moving it would shift the step, and dropping
  // it would stop the run.
  EXPECT_EQ(b.window.wake, deadline);
  EXPECT_EQ(b.Thread(), shown);
}

TEST(SwingRun, PromptBlinksNavyAndGreenAndStartsFromTheResetBlue) {
  Bench b;
  EXPECT_EQ(b.window.label3Colour, kNavy);
  b.lab.Timer2Timer();
  EXPECT_EQ(b.window.label3Colour, kGreen);
  b.lab.Timer2Timer();
  EXPECT_EQ(b.window.label3Colour, kNavy);
  b.lab.Btn_sbrosClick();
  EXPECT_EQ(b.window.label3Colour, kBlue);
  b.lab.Timer2Timer();
  // The blink goes to navy from blue as well as from green, so the first tick after a reset is
  // always navy.
  EXPECT_EQ(b.window.label3Colour, kNavy);
}

TEST(SwingRun, ClosingTheWindowEndsTheRunWithoutAnotherStep) {
  Bench b;
  b.SetAmplitude(2);
  b.lab.Btn_puskClick();
  b.NextStep();
  // Copied before the close, to compare with the state after the stray wake-up.
  const LabState before = b.state();
  b.lab.FormClose();
  EXPECT_EQ(b.state().running, 0);
  EXPECT_FALSE(b.window.wake);
  b.lab.StepDue();  // a wake-up already on its way changes nothing
  EXPECT_EQ(b.state().stepCount, before.stepCount);
  EXPECT_EQ(b.state().bobX, before.bobX);
}

}  // namespace
}  // namespace labtest
