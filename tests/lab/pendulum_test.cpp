// The pendulum at rest, its geometry, and the three settings.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "extended_bits.h"
#include "fake_window.h"
#include "lab/number_text.h"

namespace labtest {
namespace {

// Checks where the bob, ball, shadow and thread are drawn, and which step time results, at
// creation and after length, amplitude and oscillation count are set. Each test builds its own
// Bench, changes settings through it, then reads the laboratory's state and, mostly through
// SceneOf, the fake window's pictures and thread. The expected points share one geometry: the
// pivot is at (100, 50), a centimetre of length is 5 px, a centimetre of amplitude is 10 px, and
// the ball picture lies 5 px right of and 51 px below the bob.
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
  // No amplitude has been set yet, so the amplitude is 1 px although its spinner stands at 0, and
  // no step time has been computed.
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
  // For 3 cm and 50 cm the thread is 250 px and the bob 30 px out: √(250² − 30²) = 248.19, so the
  // bob is at (130, 298) and the ball at (135, 349).
  b.SetLength(c.lengthCm);
  b.SetAmplitude(c.amplitudeCm);
  EXPECT_EQ((Point{b.state().bobX, b.state().bobY}), c.bob);
  const Scene s = SceneOf(b);
  EXPECT_EQ(s.ball, c.ball);
  EXPECT_EQ(s.shadowLeft, c.ball.x - 4);
  EXPECT_EQ(s.thread, (Line{{100, 50}, c.bob, kBlack}));
  ASSERT_EQ(b.window.lines.size(), 1u) << "the old thread was wiped first";
}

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
  // The first case works out as 2.0040285293 · √0.25 / (2 · 50) = 0.0100201 s.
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
  // Comparing bits leaves no tolerance: a constant off in its last place fails. The text has a
  // decimal comma, as ParseNumber reads it.
  EXPECT_EQ(Bits(kPeriodCoefficient), Bits(ParseNumber("2,0040285293")));
  EXPECT_EQ(Bits(kFourPiSquared), Bits(ParseNumber("39,4384")));
}

// What a sequence of settings leaves on the canvas, and which setting the
// step time is still that of. Amplitude 0 in `stepTimeOf` is the spinner
// never moved (1 px). The step times themselves, to the bit on every
// processor, are in every_setting.txt.
struct Setting {
  enum Spinner { Amplitude, Length } spinner;
  int value;
};

struct SequenceCase {
  const char* what;
  std::vector<Setting> settings;
  int lengthPx;
  Point bob;
  Point ball;
  // These differ from the final settings when the amplitude ends at 0, because the step time then
  // stays that of the last amplitude above 0.
  struct {
    int amplitudeCm, lengthCm;
  } stepTimeOf;
};

double StepTimeOf(int amplitudeCm, int lengthCm) {
  Bench b;
  b.SetLength(lengthCm);
  if (amplitudeCm != 0) b.SetAmplitude(amplitudeCm);
  return b.state().stepTime;
}

TEST(Pendulum, SettingsInSequenceRedrawAtTheSpinnersValues) {
  using S = Setting;
  const SequenceCase cases[] = {
      {"a length before any amplitude", {{S::Length, 60}}, 300, {100, 350}, {105, 401}, {0, 60}},
      {"the amplitude back to 0 keeps the step time",
       {{S::Amplitude, 4}, {S::Amplitude, 0}}, 500, {100, 550}, {105, 601}, {4, 100}},
      {"a length at amplitude 0 computes no step time",
       {{S::Amplitude, 2}, {S::Amplitude, 0}, {S::Length, 40}}, 200, {100, 250}, {105, 301}, {2, 100}},
      {"an amplitude draws at the length the spinner shows",
       {{S::Amplitude, 0}, {S::Length, 25}, {S::Amplitude, 5}}, 125, {150, 165}, {155, 216}, {5, 25}},
      {"a length keeps the bob held out at the same x",
       {{S::Amplitude, 5}, {S::Length, 25}}, 125, {150, 165}, {155, 216}, {5, 25}},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    for (const Setting& s : c.settings) {
      if (s.spinner == S::Amplitude) b.SetAmplitude(s.value);
      else b.SetLength(s.value);
    }
    EXPECT_EQ(b.state().lengthPx, c.lengthPx);
    EXPECT_EQ(b.Thread(), (Line{{100, 50}, c.bob, kBlack}));
    EXPECT_EQ(SceneOf(b).ball, c.ball);
    EXPECT_EQ(b.window.fills, static_cast<int>(c.settings.size())) << "each setting wipes the old thread";
    ASSERT_EQ(b.window.lines.size(), 1u);
    // Exact equality is fair here: both benches compute the value from the same length and
    // amplitude.
    EXPECT_EQ(b.state().stepTime, StepTimeOf(c.stepTimeOf.amplitudeCm, c.stepTimeOf.lengthCm));
    EXPECT_GT(b.state().stepTime, 0) << "never a division by an amplitude of 0";
    EXPECT_TRUE(b.window.messages.empty());
  }
}

TEST(Pendulum, OscillationCountChangesNothingOnScreen) {
  Bench b;
  // A copy, so that drawing done by SetSwings cannot change what it is compared with.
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
  // 50 px to the left gives the same height as 50 px to the right.
  EXPECT_EQ(b.lab.ThreadEndY(50), 165);
  // Cutting the fraction off would give 174 here and 164 for the two above.
  EXPECT_EQ(b.lab.ThreadEndY(102), 175);
  EXPECT_EQ(b.lab.ThreadEndY(100), 175);
}

}  // namespace
}  // namespace labtest
