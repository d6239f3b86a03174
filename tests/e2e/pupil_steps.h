#pragma once
// A pupil's steps through the window, with real clicks and keys. Each step
// waits for the window to show its effect and throws std::runtime_error,
// naming the step, if it does not within a generous timeout.

#include <chrono>
#include <string>

#include "tests/e2e/program_session.h"

namespace e2e {

// A run lasts about 5 s; a busy machine may stretch it.
inline constexpr std::chrono::milliseconds kRunTimeout = 60s;

// The answer for 25 cm, 5 swings and the time 5,01 s: 4·3.14²·5²·0.25 / 5.01².
inline constexpr const char* kShortestRunTime = "5,01";
inline constexpr const char* kShortestRunAnswer = "9,82";
inline constexpr const char* kRight = "Верно!!!";
inline constexpr const char* kWrong = "Верное решение здесь :";

// From the start-up settings (100 cm, 10 swings) to the shortest run the
// window allows: 25 cm (75 presses of Down in the length field) and 5 swings.
void ChooseShortestRun(ProgramSession& s);
// Clicks the amplitude's "больше" arrow `clicks` times.
void RaiseAmplitude(ProgramSession& s, int clicks);
// Clicks "пуск" and waits until the settings are locked.
void StartRun(ProgramSession& s);
// Waits until the answer field opens; returns the time field's text.
std::string WaitForRunEnd(ProgramSession& s);
// The shortest run with amplitude 1 cm, started (ChooseShortestRun,
// RaiseAmplitude and StartRun): the way to a counting clock and to the answer
// field alike.
void StartShortestRun(ProgramSession& s);
// Empties the answer field and types `typed`; waits until it shows `shown`.
void EnterAnswer(ProgramSession& s, const std::string& typed, const std::string& shown);
// Clicks "проверить"; whether the verdict then reads `verdict`.
bool CheckShows(ProgramSession& s, const std::string& verdict);
// Clicks "сброс" and waits for the time field's "0" and an enabled "пуск".
void Reset(ProgramSession& s);
// Amplitude 1 cm on the current settings, a run, the right answer for the
// shortest run, the check and the reset.
void RightAnswerAttempt(ProgramSession& s);
// Whether the time field keeps reading "0" and the ball stays where it is
// for the whole period.
bool StaysAtRest(ProgramSession& s, std::chrono::milliseconds period);

}  // namespace e2e
