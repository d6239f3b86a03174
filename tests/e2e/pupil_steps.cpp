/*
 * Drives the laboratory's window as a pupil would and confirms each step through the accessibility
 * layer before the next one begins. Steps that must succeed go through one check that throws with
 * the step's name, while questions about the window come back as a bool for the caller to judge.
 * The session is the only state the steps share, so their order matters: settings first, then a
 * run, then the answer, the check and the reset.
 */
#include "tests/e2e/pupil_steps.h"

#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

void Require(bool ok, const std::string& step) {
  if (!ok) throw std::runtime_error("the window did not follow: " + step);
}

// Waits for the field to read `text`; if it does not, says what it read.
void RequireText(ProgramSession& s, const Selector& field, const std::string& text, const std::string& step) {
  // The field is read again only after the wait has failed, so the message can show a later text
  // than the last one compared.
  if (s.WaitText(field, text)) return;
  Require(false, step + " (the field reads \"" + s.TextOf(field) + "\", not \"" + text + "\")");
}

}  // namespace

void ChooseShortestRun(ProgramSession& s) {
  // A click in the read-only field gives it the focus; its spinner takes the arrows.
  s.Click(Field(names::kLength));
  // One centimetre a press: 100 - 75 = 25. From any other starting length the check below throws.
  s.Key({"Down"}, 75);
  RequireText(s, Field(names::kLength), "25", "length 25");
  s.Click(Arrow(names::kSwingsSpinner, names::kDown), 1, 5);
  RequireText(s, Field(names::kSwings), "5", "5 swings");
}

void RaiseAmplitude(ProgramSession& s, int clicks) {
  // The target is relative to the current reading: from 0, one click must show "1".
  const int before = std::stoi(s.TextOf(Field(names::kAmplitude)));
  s.Click(Arrow(names::kAmplitudeSpinner, names::kUp), 1, clicks);
  RequireText(s, Field(names::kAmplitude), std::to_string(before + clicks), "amplitude up");
}

void StartRun(ProgramSession& s) {
  s.Click(Button(names::kStart));
  Require(s.WaitState(Button(names::kStart), "enabled", false), "start locks the settings");
}

std::string WaitForRunEnd(ProgramSession& s) {
  // An enabled answer field marks the end, so call this while it is still disabled; otherwise it
  // returns at once.
  Require(s.WaitState(Field(names::kAnswer), "enabled", true, kRunTimeout), "the run ends");
  return s.TextOf(Field(names::kTime));
}

void StartShortestRun(ProgramSession& s) {
  ChooseShortestRun(s);
  RaiseAmplitude(s, 1);
  StartRun(s);
}

void EnterAnswer(ProgramSession& s, const std::string& typed, const std::string& shown) {
  s.Click(Field(names::kAnswer));
  // Ctrl+A would be a control character the field's filter drops: select by
  // the editing keys instead.
  s.Key({"End", "shift+Home", "BackSpace"});
  RequireText(s, Field(names::kAnswer), "", "the answer field empties");
  s.Type(typed);
  RequireText(s, Field(names::kAnswer), shown, "the answer field shows " + shown);
}

bool CheckShows(ProgramSession& s, const std::string& verdict) {
  s.Click(Button(names::kCheck));
  return s.WaitName(Verdict(), verdict);
}

void Reset(ProgramSession& s) {
  s.Click(Button(names::kReset));
  RequireText(s, Field(names::kTime), "0", "the time field reads 0");
  Require(s.WaitState(Button(names::kStart), "enabled"), "start enabled again");
}

void RightAnswerAttempt(ProgramSession& s) {
  RaiseAmplitude(s, 1);
  StartRun(s);
  // Matches only if the shortest run's length and swings are already set.
  const std::string time = WaitForRunEnd(s);
  Require(time == kShortestRunTime, "the run shows 5,01, not " + time);
  EnterAnswer(s, "9.82", kShortestRunAnswer);
  Require(CheckShows(s, kRight), "the right answer is judged right");
  Reset(s);
}

bool StaysAtRest(ProgramSession& s, std::chrono::milliseconds period) {
  const Extents ball = s.Find(Picture(names::kBall)).extents;
  const auto end = std::chrono::steady_clock::now() + period;
  // Checks at least once, even for a zero period.
  do {
    if (s.TextOf(Field(names::kTime)) != "0") return false;
    if (!(s.Find(Picture(names::kBall)).extents == ball)) return false;
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < end);
  return true;
}

}  // namespace e2e
