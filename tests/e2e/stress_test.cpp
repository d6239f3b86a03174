// A hundred attempts in a row on one program: each is judged right, the
// clock stands still after each reset and the resident memory stays flat.
// About ten minutes, so it runs apart from the other end-to-end tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/e2e/program_session.h"
#include "tests/e2e/pupil_steps.h"

namespace {

using namespace std::chrono_literals;

TEST(StressTest, HundredAttemptsInARow) {
  constexpr int kAttempts = 100;
  constexpr long kAllowedGrowthKb = 1024;
  e2e::ProgramSession s;
  s.Start();
  e2e::ChooseShortestRun(s);
  long first = 0;
  long peak = 0;
  for (int i = 1; i <= kAttempts; ++i) {
    SCOPED_TRACE("attempt " + std::to_string(i));
    ASSERT_NO_THROW(e2e::RightAnswerAttempt(s));
    const long rss = s.ResidentKb();
    if (i == 1) first = rss;
    peak = std::max(peak, rss);
    if (i % 10 == 0) {
      std::printf("attempt %d: VmRSS %ld kB\n", i, rss);
      std::fflush(stdout);
    }
  }
  const long last = s.ResidentKb();
  std::printf("VmRSS after attempt 1: %ld kB, peak %ld kB, after attempt %d: %ld kB\n", first, peak, kAttempts,
              last);
  RecordProperty("rss_first_kb", std::to_string(first));
  RecordProperty("rss_last_kb", std::to_string(last));
  EXPECT_LE(last - first, kAllowedGrowthKb);
  EXPECT_TRUE(e2e::StaysAtRest(s, 1s));
}

}  // namespace
