// What screen readers are told of an attempt: each news once, as it happens,
// and nothing where a sighted pupil sees nothing happen.

#include <gtest/gtest.h>

#include <functional>

#include "fake_window.h"
#include "lab/number_text.h"

namespace labtest {
namespace {

using Told = std::vector<std::string>;

// The end message for 50 cm and 5 swings: one period is about 2π·√(0.5 / 9.81) ≈ 1.418 s, and five
// of them give the 7,09.
const std::string kRunEnd50cm5 = "Маятник остановлен. Время колебаний, с : 7,09. "
                                 "Введите результат с точностью до сотых долей";

TEST(Announcements, AWholeAttemptIsToldStepByStep) {
  Bench b;
  b.SetLength(50);
  b.SetSwings(5);
  b.SetAmplitude(1);
  EXPECT_EQ(b.window.announced, Told{}) << "the spinners speak for themselves";
  b.lab.Btn_puskClick();
  EXPECT_EQ(b.window.announced, Told{"Маятник запущен"});
  b.NextStep();
  // The fake window only records whether a timer is on, so the test has to deliver the tick
  // itself.
  b.lab.Timer1Timer();
  EXPECT_EQ(b.window.announced.size(), 1u) << "nothing while it swings";
  b.RunToEnd();
  ASSERT_EQ(b.window.announced.size(), 2u);
  EXPECT_EQ(b.window.announced.back(), kRunEnd50cm5);
  EXPECT_NE(b.window.announced.back().find(b.Text(TextControl::Edit4)), std::string::npos)
      << "the time told is the time shown";

  // Emptied so that the list compared below holds the news of the checks alone.
  b.window.announced.clear();
  b.Type(U"9.81");
  b.lab.Btn_provClick();
  b.lab.Btn_provClick();
  // Backspace arrives as code 8 and takes the last digit off the answer, which turns the right
  // answer into a wrong one for the third check.
  b.Type(U"\b");
  b.lab.Btn_provClick();
  EXPECT_EQ(b.window.announced, (Told{"Верно!!!", "Верно!!!", "Верное решение здесь : 9,81"}))
      << "every check, the same verdict again too; a wrong one with the correct value";
  b.lab.Btn_sbrosClick();
  EXPECT_EQ(b.window.announced.back(), "Сброс выполнен");
}

TEST(Announcements, AResetDuringARunIsToldAndTheRunsEndIsNot) {
  Bench b;
  b.SetAmplitude(2);
  b.lab.Btn_puskClick();
  // Seven wake-ups leave the run unfinished; had it ended here, its end message would stand in the
  // list and fail the comparison.
  for (int i = 0; i < 7; ++i) b.NextStep();
  b.lab.Btn_sbrosClick();
  // Delivers whatever wake-up is still pending after the reset, so a run that went on would betray
  // itself by its end message.
  b.RunToEnd();
  EXPECT_EQ(b.window.announced, (Told{"Маятник запущен", "Сброс выполнен"}));
}

// A start at amplitude 0 runs nothing and changes nothing: it only says why.
TEST(Announcements, AStartAtAmplitudeZeroSaysWhatIsMissing) {
  Bench b;
  b.SetLength(40);
  // Both snapshots are copies, taken after the length is set: state() returns a reference, which
  // would follow a change instead of showing it.
  const FakeWindow before = b.window;
  const LabState state = b.state();
  b.lab.Btn_puskClick();
  EXPECT_EQ(b.window.announced, Told{"Сначала установите амплитуду"});
  EXPECT_EQ(b.window.enabled, before.enabled);
  EXPECT_EQ(b.window.timers, before.timers);
  EXPECT_EQ(b.window.texts, before.texts);
  EXPECT_EQ(b.window.focus, before.focus);
  EXPECT_EQ(b.window.wake, before.wake);
  EXPECT_EQ(b.window.fills, before.fills);
  EXPECT_EQ(b.state().running, 0);
  EXPECT_EQ(b.state().bobX, state.bobX);
  b.lab.Btn_puskClick();
  EXPECT_EQ(b.window.announced.size(), 2u) << "each press is told";
}

TEST(Announcements, NothingIsToldWhereNothingHappensToBeSeen) {
  struct Case {
    const char* what;
    std::function<void(Bench&)> act;
  };
  const Case cases[] = {
      {"a check of an empty answer (the message box is read)", [](Bench& b) { b.lab.Btn_provClick(); }},
      {"the settings", [](Bench& b) {
         b.SetAmplitude(3);
         b.SetLength(40);
         b.SetSwings(7);
       }},
      {"the blinking prompt", [](Bench& b) { b.lab.Timer2Timer(); }},
      {"a closing during a run", [](Bench& b) {
         b.SetAmplitude(1);
         b.lab.Btn_puskClick();
         b.window.announced.clear();
         b.lab.FormClose();
         b.RunToEnd();
       }},
      {"a pasted text that is no number", [](Bench& b) {
         // Written straight into the field, because Type passes each key through Edit5KeyPress,
         // which can replace or drop it.
         b.window.texts[TextControl::Edit5] = "abc";
         EXPECT_THROW(b.lab.Btn_provClick(), ConversionError);
       }},
  };
  for (const Case& c : cases) {
    // A fresh bench for each case, so that neither news nor settings carry over from the one
    // before.
    Bench b;
    c.act(b);
    EXPECT_EQ(b.window.announced, Told{}) << c.what;
  }
}

}  // namespace
}  // namespace labtest
