// The answer field's key filter and the check.

#include <gtest/gtest.h>

#include "fake_window.h"
#include "lab/number_text.h"

namespace labtest {
namespace {

// The filter returns the character to insert, or 0 for a refused key. A full stop comes back as a
// comma, but only while the text has none: "9" takes it, "9," does not. Digits of other scripts
// are refused like letters.
TEST(KeyFilter, TakesDigitsBackspaceAndOneComma) {
  struct Case {
    const char* textBefore;
    char32_t key;
    char32_t taken;
  };
  const Case cases[] = {
      {"", U'0', U'0'},   {"", U'9', U'9'},   {"9", U'.', U','},  {"9", U',', U','},  {"9,", U'.', 0},
      {"9,8", U',', 0},   {",", U',', 0},     {"98", 8, 8},       {"", 8, 8},         {"", U'-', 0},
      {"", U'+', 0},      {"", U'e', 0},      {"", U'E', 0},      {"", U'a', 0},      {"", U' ', 0},
      {"", U'\r', 0},     {"", U'\t', 0},     {"", 3, 0},         {"", 22, 0},        {"", 24, 0},
      {"", U'б', 0},      {"", U'٣', 0},      {"", 127, 0},
  };
  for (const Case& c : cases) {
    Bench b;
    b.window.texts[TextControl::Edit5] = c.textBefore;
    EXPECT_EQ(b.lab.Edit5KeyPress(c.key), c.taken) << "text '" << c.textBefore << "', key " << (int)c.key;
  }
}

TEST(KeyFilter, TypingAFullStopGivesTheComma) {
  Bench b;
  b.Type(U"9.82");
  EXPECT_EQ(b.Text(TextControl::Edit5), "9,82");
  // Three backspaces cut 9,82 to 9, the full stop gives "9,", then the minus, the letter and the
  // space are refused, 7 is taken, and the last two keys fail as second commas.
  b.Type(U"\b\b\b.-a 7,.");
  EXPECT_EQ(b.Text(TextControl::Edit5), "9,7");
}

// A finished default run: 100 cm, 10 oscillations, 20,04 in the time field.
struct Finished : Bench {
  // The amplitude must be above 0 before the start, or no run begins and the time field gets no
  // result.
  Finished(int lengthCm = 100, int swings = 10) {
    SetLength(lengthCm);
    SetSwings(swings);
    SetAmplitude(3);
    lab.Btn_puskClick();
    RunToEnd();
  }
  // Replaces the whole answer without the key filter, so a test can also give texts that typing
  // could not produce.
  void Check(const std::string& answer) {
    window.texts[TextControl::Edit5] = answer;
    lab.Btn_provClick();
  }
};

TEST(Check, JudgesTheAnswerAgainstTheValueFromTheShownTime) {
  struct Case {
    const char* answer;
    bool right;
  };
  // Answers are compared as numbers, so leading and trailing zeros do not matter. A lone comma
  // counts as a wrong number and raises no conversion error.
  for (const Case c : {Case{"9,82", true}, Case{"9,820", true}, Case{"09,82", true}, Case{"9,82000000", true},
                       Case{"9,8", false}, Case{"9,83", false}, Case{"9,81", false}, Case{",", false},
                       Case{"982", false}}) {
    // A new run for each answer: Edit6 stays visible after a wrong one and would fail the next
    // right one.
    Finished f;
    ASSERT_EQ(f.Text(TextControl::Edit4), "20,04");
    f.Check(c.answer);
    if (c.right) {
      EXPECT_EQ(f.Text(TextControl::Lbl_vern), kVerdictRight) << c.answer;
      EXPECT_FALSE(f.window.visible.at(Control::Edit6)) << c.answer;
    } else {
      EXPECT_EQ(f.Text(TextControl::Lbl_vern), kVerdictWrong) << c.answer;
      EXPECT_TRUE(f.window.visible.at(Control::Edit6)) << c.answer;
      EXPECT_EQ(f.Text(TextControl::Edit6), "9,82") << c.answer;
    }
    EXPECT_TRUE(f.window.messages.empty());
  }
}

TEST(Check, ExpectedValuesOfOtherSettings) {
  struct Case {
    int lengthCm, swings;
    const char* time;
    const char* expected;
  };
  // 100,20 s over 50 oscillations is 2,004 s each, the same as 20,04 s over 10, hence the same
  // 9,82.
  for (const Case c : {Case{50, 5, "7,09", "9,81"}, Case{100, 50, "100,20", "9,82"}}) {
    Finished f(c.lengthCm, c.swings);
    EXPECT_EQ(f.Text(TextControl::Edit4), c.time);
    // A wrong answer brings up the expected value, which must then itself be judged right.
    f.Check("1");
    EXPECT_EQ(f.Text(TextControl::Edit6), c.expected);
    f.Check(c.expected);
    EXPECT_EQ(f.Text(TextControl::Lbl_vern), kVerdictRight);
  }
}

TEST(Check, AnExpectedValueOfHundredthsZeroIsShownShort) {
  Finished f;
  // The check works from the time in the field, so overwriting it is enough to change the expected
  // value. It rounds to 9,80 and is shown without the last zero.
  f.window.texts[TextControl::Edit4] = "20,06";  // g = 9,80069…
  f.Check("9,7");
  EXPECT_EQ(f.Text(TextControl::Edit6), "9,8");
  f.Check("9,80");
  EXPECT_EQ(f.Text(TextControl::Lbl_vern), kVerdictRight);
}

TEST(Check, ACorrectAnswerAfterAWrongOneLeavesTheCorrectValueShown) {
  Finished f;
  f.Check("9,9");
  f.Check("9,82");
  EXPECT_EQ(f.Text(TextControl::Lbl_vern), kVerdictRight);
  EXPECT_TRUE(f.window.visible.at(Control::Edit6));
  EXPECT_EQ(f.Text(TextControl::Edit6), "9,82");
  EXPECT_TRUE(f.window.enabled.at(Control::Edit5)) << "the pupil may try again";
}

TEST(Check, AnEmptyAnswerIsReportedAndChangesNothing) {
  Bench atStart;
  // A copy taken before the click, against which the texts and visibility are compared.
  FakeWindow before = atStart.window;
  atStart.lab.Btn_provClick();
  EXPECT_EQ(atStart.window.messages, std::vector<std::string>{std::string(kNoResult)});
  atStart.window.messages.clear();
  EXPECT_EQ(atStart.window.texts, before.texts);
  EXPECT_EQ(atStart.window.visible, before.visible);

  Finished f;
  f.Check("");
  EXPECT_EQ(f.window.messages.size(), 1u);
  EXPECT_EQ(f.Text(TextControl::Lbl_vern), "");
}

TEST(Check, APastedTextThatIsNoNumberRaisesTheConversionErrorBeforeAnyChange) {
  // 982 followed by 500 zeros is 982·10^500, and E-502 brings it to 9,82. The "0" appended below
  // turns the exponent into -5020, beyond the 4999 the grammar allows, so that text is refused.
  const std::string nearlyRight = "982" + std::string(500, '0') + "E-502";  // 9,82 itself
  for (const std::string& pasted : {std::string("abc"), nearlyRight + "0"}) {
    Finished f;
    // A wrong answer first, so that a verdict and a shown value exist which a failed check could
    // disturb.
    f.Check("9,9");
    const FakeWindow before = f.window;
    f.window.texts[TextControl::Edit5] = pasted;
    try {
      f.lab.Btn_provClick();
      ADD_FAILURE() << "no conversion error for " << pasted;
    } catch (const ConversionError& e) {
      EXPECT_EQ(e.what(), "'" + pasted + "' is not a valid floating point value");
    }
    EXPECT_EQ(f.Text(TextControl::Lbl_vern), before.texts.at(TextControl::Lbl_vern));
    EXPECT_EQ(f.Text(TextControl::Edit6), before.texts.at(TextControl::Edit6));
    EXPECT_EQ(f.window.visible, before.visible);
    // The same laboratory must still judge a long but valid text after the exception.
    f.Check(nearlyRight);
    EXPECT_EQ(f.Text(TextControl::Lbl_vern), kVerdictRight) << "the laboratory goes on";
  }
}

TEST(Check, DuringTheFirstRunTheCheckOnlyReportsTheEmptyAnswer) {
  Bench b;
  b.SetAmplitude(2);
  b.lab.Btn_puskClick();
  b.NextStep();
  b.lab.Btn_provClick();
  EXPECT_EQ(b.window.messages.size(), 1u);
  EXPECT_EQ(b.state().running, 1);
  // The check must not disturb the run: 399 is what remains after the one step taken above.
  EXPECT_EQ(b.RunToEnd(), 399);
}

}  // namespace
}  // namespace labtest
