// The reset, from every phase.

#include <gtest/gtest.h>

#include "fake_window.h"
#include "phases.h"

namespace labtest {
namespace {

// Setting up as only a reset leaves it: cleared fields, the prompt hidden
// and blue, the pendulum hanging straight down.
void ExpectReset(const Bench& b) {
  EXPECT_TRUE(InPhase(b, Phase::SettingUp, History::AfterReset));
  const FakeWindow& w = b.window;
  EXPECT_FALSE(w.visible.at(Control::Label3));
  EXPECT_EQ(w.label3Colour, kBlue);
  EXPECT_FALSE(w.visible.at(Control::Edit6));
  // A tick at the start of a run writes "0,00" here, so the bare "0" tells a reset field from one
  // a run has just begun to fill.
  EXPECT_EQ(w.texts.at(TextControl::Edit4), "0");
  EXPECT_EQ(w.texts.at(TextControl::Edit5), "");
  EXPECT_EQ(w.texts.at(TextControl::Lbl_vern), "");
  EXPECT_EQ(w.positions.at(Spinner::UpDown1), 0);
  EXPECT_EQ(b.state().stepCount, 0);
  EXPECT_EQ(b.state().elapsedTime, 0);
  EXPECT_EQ(b.state().bobX, b.state().pivotX);
  // The whole list is compared, so a line left over from a swing fails as surely as a misplaced
  // one.
  EXPECT_EQ(b.window.lines, (std::vector<Line>{{{100, 50}, {100, 50 + b.state().lengthPx}, kBlack}}));
}

TEST(Reset, AtStartUpOnlyDisablesTheCheck) {
  Bench b;
  const FakeWindow before = b.window;
  b.lab.Btn_sbrosClick();
  ExpectReset(b);
  // Changing one entry in a copy of the earlier map means that a reset touching the state of any
  // other control fails the comparison.
  auto enabled = before.enabled;
  enabled[Control::Btn_prov] = false;
  EXPECT_EQ(b.window.enabled, enabled);
  EXPECT_EQ(b.window.visible, before.visible);
  EXPECT_EQ(b.window.texts, before.texts);
  EXPECT_EQ(b.window.lines, before.lines);
  EXPECT_EQ(b.window.pictureLeft, before.pictureLeft);
  EXPECT_EQ(b.window.pictureTop, before.pictureTop);
}

TEST(Reset, DuringARunStopsAtOnceAndTheNextRunIsWhole) {
  Bench b;
  b.SetAmplitude(3);
  b.lab.Btn_puskClick();
  for (int i = 0; i < 17; ++i) b.NextStep();
  b.lab.Timer1Timer();
  b.lab.Btn_sbrosClick();
  ExpectReset(b);
  EXPECT_FALSE(b.NextStep()) << "no step left pending";

  b.SetAmplitude(3);
  b.lab.Btn_puskClick();
  b.lab.Timer1Timer();
  EXPECT_EQ(b.Text(TextControl::Edit4), "0,00");
  // A step count or elapsed time carried over from the interrupted run would shift these totals.
  // The bob ends 30 to the right of the pivot at x = 100.
  EXPECT_EQ(b.RunToEnd(), 600);
  EXPECT_EQ(b.state().bobX, 130);
  EXPECT_EQ(b.Text(TextControl::Edit4), "20,04");
}

TEST(Reset, AfterAWrongAnswerClearsItAndTheNextAttemptShowsItsOwnValue) {
  Bench b;
  b.SetAmplitude(3);
  b.lab.Btn_puskClick();
  b.RunToEnd();
  b.window.texts[TextControl::Edit5] = "1";
  b.lab.Btn_provClick();
  // Without this the later check that Edit6 is hidden would prove nothing, so the test stops here
  // if it never appeared.
  ASSERT_TRUE(b.window.visible.at(Control::Edit6));
  const int amplitudePx = b.state().amplitudePx;
  const double stepTime = b.state().stepTime;

  b.lab.Btn_sbrosClick();
  ExpectReset(b);
  EXPECT_EQ(b.state().amplitudePx, amplitudePx) << "the reset keeps the amplitude it last had";
  EXPECT_EQ(b.state().stepTime, stepTime);
  EXPECT_EQ(b.Text(TextControl::Edit6), "9,82") << "hidden, not emptied";

  b.SetLength(50);
  // The kept amplitude must not tilt the redrawn thread: x stays 100, and length 50 gives 300 - 50
  // = 250 pixels.
  EXPECT_EQ(b.Thread(), (Line{{100, 50}, {100, 300}, kBlack})) << "hanging straight down";
  b.SetSwings(5);
  b.SetAmplitude(2);
  b.lab.Btn_puskClick();
  b.RunToEnd();
  EXPECT_EQ(b.Text(TextControl::Edit4), "7,09");
  b.window.texts[TextControl::Edit5] = "1";
  b.lab.Btn_provClick();
  // The old "9,82" was still in the hidden field, so "9,81" shows that this attempt wrote its own
  // value.
  EXPECT_EQ(b.Text(TextControl::Edit6), "9,81");
}

}  // namespace
}  // namespace labtest
