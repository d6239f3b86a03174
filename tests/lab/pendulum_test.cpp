// The pendulum at rest, its geometry, and the three settings.

#include <gtest/gtest.h>

#include <cmath>

#include "extended_bits.h"
#include "fake_window.h"
#include "lab/number_text.h"

namespace labtest {
namespace {

// Checks how a pendulum that is not swinging is drawn and how its step time is worked out, through
// a Bench that joins the laboratory to a fake window. Each test makes its own Bench, changes
// length, amplitude or the number of swings, and compares the laboratory's state with what the
// window was told to draw. SceneOf gathers ball, shadow and thread, so one call gives the picture
// after the last change. The expected numbers follow from 5 px per centimetre of length, 10 px per
// centimetre of amplitude and a pivot at (100, 50).
struct Scene {
  Point ball;
  int shadowLeft;
  Line thread;
};

Scene SceneOf(const Bench& b) {
  return {{b.window.pictureLeft.at(Picture::Img_ball), b.window.pictureTop.at(Picture::Img_ball)},
          b.window.pictureLeft.at(Picture::Img_ten),
          b.Thread()};
}

TEST(Pendulum, CreationHangsTheBobStraightDownWithoutClearing) {
  Bench b;
  EXPECT_EQ(b.state().lengthPx, 500);
  EXPECT_EQ(b.state().bobX, 100);
  EXPECT_EQ(b.state().bobY, 550);
  EXPECT_EQ(b.window.fills, 0);
  ASSERT_EQ(b.window.lines.size(), 1u);
  const Scene s = SceneOf(b);
  EXPECT_EQ(s.ball, (Point{105, 601}));
  EXPECT_EQ(s.shadowLeft, 101);
  EXPECT_EQ(s.thread, (Line{{100, 50}, {100, 550}, kBlack}));
  EXPECT_EQ(b.window.pictureTop.at(Picture::Img_ten), 640) << "the shadow stays on the floor";
  // Both values here belong to a laboratory whose spinners have not run: an amplitude set later is
  // a multiple of 10 px, and the step time stays 0 until a setting makes it be computed.
  EXPECT_EQ(b.state().amplitudePx, 1);
  EXPECT_EQ(b.state().stepTime, 0);
}

struct SettingCase {
  int amplitudeCm;
  int lengthCm;
  Point bob;
  Point ball;
};

class PendulumSettings : public testing::TestWithParam<SettingCase> {};

TEST_P(PendulumSettings, TheBallIsCentredOnTheThreadEnd) {
  const SettingCase c = GetParam();
  Bench b;
  b.SetLength(c.lengthCm);
  b.SetAmplitude(c.amplitudeCm);
  EXPECT_EQ((Point{b.state().bobX, b.state().bobY}), c.bob);
  const Scene s = SceneOf(b);
  EXPECT_EQ(s.ball, c.ball);
  EXPECT_EQ(s.shadowLeft, c.ball.x - 4);
  EXPECT_EQ(s.thread, (Line{{100, 50}, c.bob, kBlack}));
  ASSERT_EQ(b.window.lines.size(), 1u) << "the old thread was wiped first";
}

// The bob's y is 50 + √(lengthPx² − amplitudePx²), rounded. For 3 cm at 50 cm that is 50 + √(250²
// − 30²) = 50 + 248.19, so 298; the ball's picture is then placed 5 px right of it and 51 px
// below, at (135, 349).
INSTANTIATE_TEST_SUITE_P(WorkedValues, PendulumSettings,
                         testing::Values(SettingCase{0, 100, {100, 550}, {105, 601}},
                                         SettingCase{5, 100, {150, 547}, {155, 598}},
                                         SettingCase{5, 25, {150, 165}, {155, 216}},
                                         SettingCase{0, 25, {100, 175}, {105, 226}},
                                         SettingCase{3, 50, {130, 298}, {135, 349}}));

TEST(Pendulum, StepTimeSpansTheSettings) {
  struct Case {
    int amplitudeCm, lengthCm;
    double stepTime;
  };
  // Each value is 2.0040285293·√l / (2 × amplitudePx), written to seven decimals, so it can only
  // be compared within a tolerance. For 5 cm at 25 cm: 1.00201 / 100 = 0.0100201.
  for (const Case c : {Case{5, 25, 0.0100201}, Case{1, 100, 0.1002014}, Case{3, 100, 0.0334005}}) {
    Bench b;
    b.SetLength(c.lengthCm);
    b.SetAmplitude(c.amplitudeCm);
    EXPECT_NEAR(b.state().stepTime, c.stepTime, 5e-7) << c.amplitudeCm << " cm, " << c.lengthCm << " cm";
    // A full oscillation of 2 × amplitudePx steps lasts the period C·√l.
    EXPECT_NEAR(2 * b.state().amplitudePx * b.state().stepTime, 2.0040285293 * std::sqrt(c.lengthCm / 100.0),
                1e-12);
  }
}

TEST(Pendulum, ConstantsAreTheirDecimalsToTheNearestExtended) {
  EXPECT_EQ(Bits(kPeriodCoefficient), Bits(ParseNumber("2,0040285293")));
  EXPECT_EQ(Bits(kFourPiSquared), Bits(ParseNumber("39,4384")));
}

// Step times that came out differently where long double is not x86's:
// the last bit of C·√l / steps is decided in the 64-bit arithmetic, and
// rounding it to double once more must not undo that. Amplitude 0 is the
// spinner never moved: 1 px.
TEST(Pendulum, StepTimeIsTheSameOnEveryProcessor) {
  struct Case {
    int amplitudeCm, lengthCm;
    double stepTime;
  };
  // The first seven rows share their digits because their quotients differ only by powers of two:
  // 0.8016 for the first, and a sixteenth of it, 0.0501, for 1 cm at 25 cm.
  const Case cases[] = {
      // binary128 and double-double gave these one unit higher
      {0, 64, 0x1.9a6ccf9ae0262p-1}, {1, 25, 0x1.9a6ccf9ae0262p-5}, {1, 100, 0x1.9a6ccf9ae0262p-4},
      {2, 25, 0x1.9a6ccf9ae0262p-6}, {2, 100, 0x1.9a6ccf9ae0262p-5}, {4, 25, 0x1.9a6ccf9ae0262p-7},
      {4, 100, 0x1.9a6ccf9ae0262p-6},
      // plain double gave these, and 262 more, one unit off
      {0, 26, 0x1.05987d5ad878dp-1}, {0, 75, 0x1.bc4c5304d8947p-1}, {1, 47, 0x1.195f8c3759a98p-4},
      {2, 80, 0x1.6f1866c529385p-5}, {3, 54, 0x1.9221fd6971c0ep-6}, {3, 100, 0x1.119ddfbc956ecp-5},
      {4, 80, 0x1.6f1866c529385p-6}, {5, 50, 0x1.d057ca3a2d2d3p-7},
  };
  for (const Case& c : cases) {
    Bench b;
    b.SetLength(c.lengthCm);
    if (c.amplitudeCm != 0) b.SetAmplitude(c.amplitudeCm);
    EXPECT_EQ(b.state().stepTime, c.stepTime) << c.amplitudeCm << " cm, " << c.lengthCm << " cm";
  }
}

TEST(Pendulum, LengthChangeBeforeAnyAmplitudeRedrawsTheHangingPendulum) {
  Bench b;
  b.SetLength(60);
  EXPECT_EQ(b.state().lengthPx, 300);
  EXPECT_EQ(b.Thread(), (Line{{100, 50}, {100, 350}, kBlack}));
  EXPECT_EQ(b.window.fills, 1);
  // amplitudePx starts at 1, so the step time is computed, without dividing by 0.
  EXPECT_GT(b.state().stepTime, 0);
}

TEST(Pendulum, AmplitudeBackToZeroHangsStraightDownAndKeepsTheStepTime) {
  Bench b;
  b.SetAmplitude(4);
  // Taken at 40 px, where it is 2.00403 / 80 = 0.02505. At amplitude 0 the same formula would
  // divide by 0, so the old value has to survive.
  const double stepTime = b.state().stepTime;
  b.SetAmplitude(0);
  EXPECT_EQ(b.state().amplitudePx, 0);
  EXPECT_EQ(b.Thread(), (Line{{100, 50}, {100, 550}, kBlack}));
  EXPECT_EQ(b.state().stepTime, stepTime);
  EXPECT_TRUE(b.window.messages.empty());
}

TEST(Pendulum, LengthChangeAtAmplitudeZeroStillRedrawsAtTheNewLength) {
  Bench b;
  b.SetAmplitude(2);
  b.SetAmplitude(0);
  const double stepTime = b.state().stepTime;
  b.SetLength(40);
  EXPECT_EQ(b.state().lengthPx, 200);
  EXPECT_EQ(b.Thread(), (Line{{100, 50}, {100, 250}, kBlack}));
  EXPECT_EQ(SceneOf(b).ball, (Point{105, 301}));
  EXPECT_EQ(b.state().stepTime, stepTime) << "no step time without an amplitude";
}

TEST(Pendulum, AmplitudeChangeDrawsAtTheLengthTheSpinnerShows) {
  Bench b;
  b.SetAmplitude(0);
  b.SetLength(25);
  b.SetAmplitude(5);
  EXPECT_EQ(b.state().lengthPx, 125);
  EXPECT_EQ(b.Thread(), (Line{{100, 50}, {150, 165}, kBlack}));
  EXPECT_NEAR(b.state().stepTime, 0.0100201, 5e-7);
}

// Only y may follow the length: with the bob held 50 px out, going from 100 cm to 25 cm lifts the
// thread's end from y = 547 to 165.
TEST(Pendulum, LengthChangeKeepsTheBobHeldOutAtTheSameX) {
  Bench b;
  b.SetAmplitude(5);
  b.SetLength(25);
  EXPECT_EQ(b.Thread(), (Line{{100, 50}, {150, 165}, kBlack}));
}

TEST(Pendulum, OscillationCountChangesNothingOnScreen) {
  Bench b;
  // A copy, not a reference, so the later comparison is with the lines as they were before the
  // change.
  const auto lines = b.window.lines;
  const int fills = b.window.fills;
  b.SetSwings(37);
  EXPECT_EQ(b.state().swingCount, 37);
  EXPECT_EQ(b.window.lines, lines);
  EXPECT_EQ(b.window.fills, fills);
}

TEST(Pendulum, ThreadEndYRoundsToTheNearestPixel) {
  Bench b;
  b.SetLength(25);  // 125 px
  // √(125² − 50²) = 114.56 → 115; √(125² − 2²) = 124.98 → 125.
  EXPECT_EQ(b.lab.ThreadEndY(150), 165);
  // x = 50 is as far left of the pivot as 150 is right of it, and the offset is squared, so both
  // give the same y.
  EXPECT_EQ(b.lab.ThreadEndY(50), 165);
  EXPECT_EQ(b.lab.ThreadEndY(102), 175);
  EXPECT_EQ(b.lab.ThreadEndY(100), 175);
}

}  // namespace
}  // namespace labtest
