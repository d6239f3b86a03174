// A pupil's attempts with real clicks and typed keys, read back through the
// accessibility layer.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/program_session.h"
#include "tests/e2e/pupil_steps.h"

namespace {

using e2e::Arrow;
using e2e::Button;
using e2e::Field;
using e2e::Picture;
using e2e::ProgramSession;
using namespace e2e::names;
using namespace std::chrono_literals;

TEST(AttemptTest, WholeAttemptRightThenWrongThenReset) {
  ProgramSession s;
  s.Start();
  const e2e::Extents rest = s.Find(Picture(kBall)).extents;

  // Amplitude 5 cm: five clicks on "больше", the ball held 50 px to the right.
  e2e::RaiseAmplitude(s, 5);
  EXPECT_EQ(s.Find(Picture(kBall)).extents.x, rest.x + 50);
  // At the top of its range the arrow changes nothing.
  s.Click(Arrow(kAmplitudeSpinner, kUp));
  EXPECT_EQ(s.TextOf(Field(kAmplitude)), "5");
  e2e::ChooseShortestRun(s);
  EXPECT_LT(s.Find(Picture(kBall)).extents.y, rest.y) << "a shorter thread lifts the ball";

  e2e::StartRun(s);
  for (const char* spinner : {kAmplitudeSpinner, kLengthSpinner, kSwingsSpinner}) {
    EXPECT_FALSE(s.Find({{"role", "spin button"}, {"name", QString::fromUtf8(spinner)}}).Has("enabled")) << spinner;
  }
  EXPECT_EQ(e2e::WaitForRunEnd(s), "5,01");
  const e2e::Node answer = s.Find(Field(kAnswer));
  EXPECT_TRUE(answer.Has("focused")) << "the answer field takes the focus at the end";
  EXPECT_TRUE(s.Find({{"role", "label"}, {"description", QString::fromUtf8(kPrompt)}}).Has("showing"));
  EXPECT_FALSE(s.Find(Button(kStart)).Has("enabled")) << "only the reset opens a new run";

  // The focus is in the answer field already: type straight into it.
  s.Type("9.82");
  EXPECT_TRUE(s.WaitText(Field(kAnswer), "9,82"));
  EXPECT_TRUE(e2e::CheckShows(s, e2e::kRight));
  EXPECT_FALSE(s.Find(Field(kCorrect)).Has("showing"));

  e2e::EnterAnswer(s, "9.8", "9,8");
  EXPECT_TRUE(e2e::CheckShows(s, e2e::kWrong));
  const e2e::Node correct = s.Find(Field(kCorrect));
  EXPECT_TRUE(correct.Has("showing"));
  EXPECT_EQ(correct.text, "9,82");

  e2e::Reset(s);
  EXPECT_EQ(s.TextOf(Field(kTime)), "0");
  EXPECT_EQ(s.TextOf(Field(kAmplitude)), "0");
  EXPECT_EQ(s.TextOf(Field(kLength)), "25") << "the reset keeps the length";
  EXPECT_EQ(s.TextOf(Field(kSwings)), "5") << "and the swings";
  const e2e::Node cleared = s.Find(Field(kAnswer));
  EXPECT_EQ(cleared.text, "");
  EXPECT_FALSE(cleared.Has("enabled"));
  EXPECT_FALSE(s.Find(Field(kCorrect)).Has("showing"));
  EXPECT_EQ(s.Find(e2e::Verdict()).name, "");
  EXPECT_FALSE(s.Find(Button(kCheck)).Has("enabled"));
  EXPECT_FALSE(s.Find({{"role", "label"}, {"description", QString::fromUtf8(kPrompt)}}).Has("showing"));
  const e2e::Extents hanging = s.Find(Picture(kBall)).extents;
  EXPECT_EQ(hanging.x, rest.x) << "the ball hangs straight down again";
  EXPECT_TRUE(e2e::StaysAtRest(s, 1s));
}

TEST(AttemptTest, ResetDuringARunStopsThePendulumAndTheClock) {
  ProgramSession s;
  s.Start();
  e2e::ChooseShortestRun(s);
  const e2e::Extents rest = s.Find(Picture(kBall)).extents;
  e2e::RaiseAmplitude(s, 1);
  e2e::StartRun(s);
  ASSERT_TRUE(s.WaitTextNot(Field(kTime), "0")) << "the time field does not tick";
  ASSERT_TRUE(s.WaitTextNot(Field(kTime), "0,00")) << "the time field does not count";

  e2e::Reset(s);
  EXPECT_TRUE(s.WaitExtents(Picture(kBall), rest)) << "the ball is not at rest";
  EXPECT_TRUE(e2e::StaysAtRest(s, 1s)) << "a timer kept going after the reset";
  EXPECT_FALSE(s.Find(Field(kAnswer)).Has("enabled"));

  // The next attempt runs in full and is judged as usual.
  e2e::RightAnswerAttempt(s);
}

// Every attempt costs time only: the resident memory after the fifth is that
// after the first, and the clock stands still after each reset.
TEST(AttemptTest, RepeatedAttemptsKeepMemoryFlat) {
  constexpr int kAttempts = 5;
#ifdef PENDULUM_SANITIZED
  // The sanitizers' allocator keeps its own caches and shadow pages, which
  // grow with use without a leak (LeakSanitizer checks for those at exit).
  constexpr long kAllowedGrowthKb = 4096;
#else
  constexpr long kAllowedGrowthKb = 1024;
#endif
  ProgramSession s;
  s.Start();
  e2e::ChooseShortestRun(s);
  long first = 0;
  for (int i = 1; i <= kAttempts; ++i) {
    SCOPED_TRACE("attempt " + std::to_string(i));
    e2e::RightAnswerAttempt(s);
    if (i == 1) first = s.ResidentKb();
  }
  const long last = s.ResidentKb();
  ASSERT_GT(first, 0);
  RecordProperty("rss_first_kb", std::to_string(first));
  RecordProperty("rss_last_kb", std::to_string(last));
  std::printf("VmRSS after attempt 1: %ld kB, after attempt %d: %ld kB\n", first, kAttempts, last);
  EXPECT_LE(last - first, kAllowedGrowthKb);
  EXPECT_TRUE(e2e::StaysAtRest(s, 1s));
}

}  // namespace
