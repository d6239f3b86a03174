#pragma once
// The laboratory's three phases as one table of what each leaves on and off,
// and a check of the fake window against a row of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "fake_window.h"

namespace labtest {

enum class Phase { SettingUp, Running, Finished };

// The check button is on as the window is laid out and off after any reset,
// and a run leaves it as it was: outside "finished" it depends on the past.
enum class History { FromStartUp, AfterReset };

struct PhaseRow {
  Phase phase;
  const char* name;
  int running;
  bool settings;  // the start button and the three spinners
  bool timer1;
  bool timer2;
  bool checkOn;  // the check button on whatever the history
  bool answer;   // the answer field on
  // Where the focus is put; elsewhere it stays wherever it was.
  std::optional<Control> focus;
  bool wake;     // a step's wake-up pending: the run's own timing
};

inline constexpr PhaseRow kPhases[] = {
    // phase           name          running settings timer1 timer2 checkOn answer focus wake
    {Phase::SettingUp, "setting up", 0, true, false, false, false, false, std::nullopt, false},
    {Phase::Running, "running", 1, false, true, false, false, false, Control::Img_nit, true},
    {Phase::Finished, "finished", 0, false, false, true, true, true, Control::Edit5, false},
};

// Every cell of the phase's row, each one that differs named in the failure.
inline ::testing::AssertionResult InPhase(const Bench& b, Phase phase, History history) {
  const PhaseRow& row = *std::find_if(std::begin(kPhases), std::end(kPhases),
                                      [&](const PhaseRow& r) { return r.phase == phase; });
  const FakeWindow& w = b.window;
  std::string wrong;
  const auto expect = [&](bool actual, bool expected, const char* what, const char* yes = "on",
                           const char* no = "off") {
    if (actual != expected) wrong += std::string(" ") + what + " " + (actual ? yes : no) + ";";
  };
  if (b.state().running != row.running) wrong += " running = " + std::to_string(b.state().running) + ";";
  expect(w.enabled.at(Control::Btn_pusk), row.settings, "Btn_pusk");
  expect(w.enabled.at(Control::UpDown1), row.settings, "UpDown1");
  expect(w.enabled.at(Control::UpDown2), row.settings, "UpDown2");
  expect(w.enabled.at(Control::UpDown3), row.settings, "UpDown3");
  expect(w.timers.at(Timer::Timer1), row.timer1, "Timer1");
  expect(w.timers.at(Timer::Timer2), row.timer2, "Timer2");
  expect(w.enabled.at(Control::Btn_prov), row.checkOn || history == History::FromStartUp, "Btn_prov");
  expect(w.enabled.at(Control::Edit5), row.answer, "Edit5");
  if (row.focus && w.focus != row.focus) wrong += " the focus elsewhere;";
  expect(w.wake.has_value(), row.wake, "a step's wake-up", "pending", "not pending");
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not " << row.name << ":" << wrong;
}

}  // namespace labtest
