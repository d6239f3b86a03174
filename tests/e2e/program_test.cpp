// The real program in its own X server: the display switch and its restore on
// every way out, the window's place, the calculator button and the controls
// as the accessibility layer shows them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/program_session.h"
#include "tests/e2e/pupil_steps.h"
#include "tests/e2e/test_directory.h"

// Xlib's macros (None, Status, Bool …) clash with Qt's names: after Qt.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using e2e::ProgramSession;
using e2e::XvfbServer;
using namespace e2e::names;
using namespace std::chrono_literals;

bool ProcessExists(pid_t pid) { return fs::exists("/proc/" + std::to_string(pid)); }

// ---------------------------------------------------------------------------
// Display switch and the ways out

enum class Ending { kExited, kKilled };
// Idle at start-up; in a run; after a run, the focus in the answer field.
enum class Phase { kIdle, kRunning, kAnswering };

struct CloseCase {
  const char* label;
  Phase phase;
  std::function<void(ProgramSession&)> close;
  Ending ending;
};

std::ostream& operator<<(std::ostream& out, const CloseCase& c) { return out << c.label; }

void PressEsc(ProgramSession& s) {
  // A click on a label gives the window the keyboard without moving the focus.
  s.Click({{"role", "label"}, {"description", QString::fromUtf8("Название работы")}});
  s.Key({"Escape"});
}

void Signal(ProgramSession& s, int signal) { ASSERT_EQ(kill(s.pid(), signal), 0); }

class ClosingTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ClosingTest, GivesTheDisplayBackAndLeavesNoProcess) {
  const CloseCase& c = GetParam();
  ProgramSession s;
  s.Start();
  EXPECT_TRUE(s.ScreenIs(1024, 768)) << "the display was not switched";
  const std::optional<pid_t> watchdog = s.WatchdogPid();
  ASSERT_TRUE(watchdog) << "no pendulum-watch beside the program";
  if (c.phase == Phase::kAnswering) e2e::ChooseShortestRun(s);
  if (c.phase != Phase::kIdle) {
    e2e::RaiseAmplitude(s, 1);
    e2e::StartRun(s);
  }
  if (c.phase == Phase::kAnswering) {
    e2e::WaitForRunEnd(s);
    ASSERT_TRUE(s.Find(e2e::Field(kAnswer)).Has("focused"));
  }

  c.close(s);
  const std::optional<int> status = s.WaitForExit(20s);
  ASSERT_TRUE(status) << "the program did not end";

  if (c.ending == Ending::kExited) {
    ASSERT_TRUE(WIFEXITED(*status)) << "wait status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    // The program gave the display back itself, before it ended.
    EXPECT_TRUE(s.ScreenIs(1280, 1024));
    // ... and reaped its watchdog: nothing is left, not even a zombie.
    EXPECT_FALSE(ProcessExists(*watchdog)) << "pendulum-watch " << *watchdog << " is left";
  } else {
    ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
    EXPECT_EQ(WTERMSIG(*status), SIGKILL);
    EXPECT_TRUE(XvfbServer::WaitFor([&] { return s.ScreenIs(1280, 1024); }, 20s))
        << "the watchdog did not restore the display";
    // Orphaned, it is this process's child now; it ends once it has restored.
    EXPECT_TRUE(XvfbServer::WaitFor(
        [&] {
          waitpid(*watchdog, nullptr, WNOHANG);
          return !e2e::ProcessRuns(*watchdog);
        },
        20s))
        << "pendulum-watch stayed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingTest,
    ::testing::Values(
        CloseCase{"Esc", Phase::kIdle, PressEsc, Ending::kExited},
        CloseCase{"EscDuringRun", Phase::kRunning, PressEsc, Ending::kExited},
        // The run has put the focus there: the key goes straight to the field.
        CloseCase{"EscInTheAnswerField", Phase::kAnswering, [](ProgramSession& s) { s.Key({"Escape"}); },
                  Ending::kExited},
        CloseCase{"ExitButton", Phase::kIdle, [](ProgramSession& s) { s.Click(e2e::Button(kExit)); },
                  Ending::kExited},
        CloseCase{"ExitButtonDuringRun", Phase::kRunning, [](ProgramSession& s) { s.Click(e2e::Button(kExit)); },
                  Ending::kExited},
        CloseCase{"WindowFrame", Phase::kIdle, [](ProgramSession& s) { ASSERT_TRUE(s.SendDeleteWindow()); },
                  Ending::kExited},
        CloseCase{"Sigterm", Phase::kIdle, [](ProgramSession& s) { Signal(s, SIGTERM); }, Ending::kExited},
        CloseCase{"Sigint", Phase::kIdle, [](ProgramSession& s) { Signal(s, SIGINT); }, Ending::kExited},
        CloseCase{"Sighup", Phase::kIdle, [](ProgramSession& s) { Signal(s, SIGHUP); }, Ending::kExited},
        CloseCase{"Sigkill", Phase::kIdle, [](ProgramSession& s) { Signal(s, SIGKILL); }, Ending::kKilled}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(WindowTest, SitsAtTheCentreOfTheSwitchedScreen) {
  ProgramSession s;
  s.Start();
  std::optional<e2e::WindowGeometry> window;
  // Qt learns of the new screen size a moment after the switch and centres again.
  EXPECT_TRUE(XvfbServer::WaitFor([&] {
    window = s.ProgramWindow();
    return window && window->x == 130 && window->y == 26;
  }));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->x, 130);
  EXPECT_EQ(window->y, 26);
  EXPECT_EQ(window->width, 763);
  EXPECT_EQ(window->height, 716);
}

TEST(WindowTest, IsMadeAtItsPlace) {
  // A client of the test's own hears of every top-level window from before
  // the program starts: made elsewhere and moved once shown, the window
  // would keep every start waiting for four more round trips to the server.
  Display* watcher = nullptr;
  ProgramSession::Options options;
  options.prepare = [&watcher](XvfbServer& server) {
    watcher = XOpenDisplay(server.display().c_str());
    if (!watcher) return;
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    XSync(watcher, False);
  };
  ProgramSession s(options);
  s.Start();
  ASSERT_NE(watcher, nullptr) << "no connection of the test's own";
  const std::unique_ptr<Display, int (*)(Display*)> closer(watcher, XCloseDisplay);
  const std::optional<e2e::WindowGeometry> window = s.ProgramWindow();
  ASSERT_TRUE(window);
  std::optional<XCreateWindowEvent> created;
  int moves = 0;
  XSync(watcher, False);
  while (XPending(watcher) > 0) {
    XEvent event;
    XNextEvent(watcher, &event);
    if (event.type == CreateNotify && event.xcreatewindow.window == window->id) created = event.xcreatewindow;
    if (event.type == ConfigureNotify && event.xconfigure.window == window->id) ++moves;
  }
  ASSERT_TRUE(created) << "the window's creation was not seen";
  EXPECT_EQ(created->x, 130);
  EXPECT_EQ(created->y, 26);
  EXPECT_EQ(created->width, 763);
  EXPECT_EQ(created->height, 716);
  EXPECT_EQ(moves, 0) << "moved or resized after it was made";
}

TEST(WindowTest, WithoutTheModeRunsAtTheServersSize) {
  ProgramSession::Options options;
  options.labMode = false;
  ProgramSession s(options);
  s.Start();
  EXPECT_TRUE(s.ScreenIs(1280, 1024));
  const std::optional<e2e::WindowGeometry> window = s.ProgramWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->x, (1280 - 763) / 2);
  EXPECT_EQ(window->y, (1024 - 716) / 2);
  EXPECT_EQ(window->width, 763);
  EXPECT_EQ(window->height, 716);
  EXPECT_EQ(s.TextOf(e2e::Field(kLength)), "100");

  s.Click(e2e::Button(kExit));
  const std::optional<int> status = s.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(e2e::ExitedWith(status, 0)) << "wait status " << *status;
  EXPECT_TRUE(s.ScreenIs(1280, 1024));
}

// ---------------------------------------------------------------------------
// Calculator

enum class Stand { kNothing, kRecorder, kNotExecutable, kBadInterpreter };

struct CalculatorCase {
  const char* label;
  Stand stand;           // what is named gnome-calculator in the PATH directory
  bool systemPathToo;    // the usual PATH after it
};

std::ostream& operator<<(std::ostream& out, const CalculatorCase& c) { return out << c.label; }

class CalculatorTest : public ::testing::TestWithParam<CalculatorCase> {};

TEST_P(CalculatorTest, StartsTheCalculatorOrNothingAndTheLaboratoryGoesOn) {
  const CalculatorCase& c = GetParam();
  // The session's directory does not exist before the session; use a sibling.
  const fs::path bin = e2e::NewTestDirectory("calculator");
  const fs::path record = bin / "record";
  const fs::path calculator = bin / "gnome-calculator";
  switch (c.stand) {
    case Stand::kNothing:
      break;
    case Stand::kRecorder:
    case Stand::kNotExecutable:
      std::ofstream(calculator) << "#!/bin/sh\necho \"$#\" >> \"" << record.string() << "\"\n";
      break;
    case Stand::kBadInterpreter:
      std::ofstream(calculator) << "#!/no/such/interpreter\n";
      break;
  }
  if (c.stand != Stand::kNothing) {
    fs::permissions(calculator,
                    c.stand == Stand::kNotExecutable ? fs::perms::owner_read | fs::perms::owner_write
                                                     : fs::perms::owner_all);
  }
  const char* systemPath = std::getenv("PATH");
  std::string path = bin.string();
  if (c.systemPathToo && systemPath) path += std::string(":") + systemPath;

  {
    ProgramSession::Options options;
    options.env = {"PATH=" + path};
    ProgramSession s(options);
    s.Start();
    s.Click(e2e::Button(kCalculator));
    if (c.stand == Stand::kRecorder) {
      EXPECT_TRUE(XvfbServer::WaitFor([&] { return fs::exists(record); })) << "the calculator did not start";
    }
    // The laboratory goes on: the click is handled before the clicks that
    // follow, so a run that starts and counts shows the start went by.
    e2e::RaiseAmplitude(s, 1);
    e2e::StartRun(s);
    EXPECT_TRUE(s.WaitTextNot(e2e::Field(kTime), "0", 10s)) << "the time does not count";
    EXPECT_TRUE(s.WaitTextNot(e2e::Field(kTime), "0,00", 10s)) << "the time does not count";
    e2e::Reset(s);
    EXPECT_TRUE(e2e::ProcessRuns(s.pid()) && s.ProgramWindow());
  }
  if (c.stand == Stand::kRecorder) {
    std::ifstream in(record);
    std::stringstream runs;
    runs << in.rdbuf();
    EXPECT_EQ(runs.str(), "0\n") << "started once, with no arguments";
  } else if (c.stand == Stand::kNotExecutable) {
    EXPECT_FALSE(fs::exists(record)) << "a file that may not be run was run";
  }
  std::error_code ignored;
  fs::remove_all(bin, ignored);
}

INSTANTIATE_TEST_SUITE_P(
    Calculators, CalculatorTest,
    ::testing::Values(CalculatorCase{"StandInFirstOnPath", Stand::kRecorder, true},
                      CalculatorCase{"NoneOnPath", Stand::kNothing, false},
                      CalculatorCase{"NotExecutable", Stand::kNotExecutable, false},
                      CalculatorCase{"InterpreterMissing", Stand::kBadInterpreter, false}),
    [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Controls through the accessibility layer

struct Expected {
  const char* role;
  const char* name;
  const char* parent = nullptr;   // the spinners' arrows share their names
  const char* text = nullptr;     // a text field's first text
  std::vector<const char*> states = {};
  std::vector<const char*> notStates = {};
};

TEST(ControlsTest, EveryControlIsFoundByNameAndRoleWithItsFirstState) {
  ProgramSession s;
  s.Start();
  const std::vector<e2e::Node> nodes = s.FindAll();
  const Expected expected[] = {
      {"frame", "Виртуальная лаборатория  (Лукомов, МОУ \"Ирбис\", г. Тихоборск, 2011г.)"},
      {"push button", kStart, nullptr, nullptr, {"enabled"}},
      {"push button", kCalculator, nullptr, nullptr, {"enabled"}},
      {"push button", kCheck, nullptr, nullptr, {"enabled"}},  // enabled until the first reset
      {"push button", kReset, nullptr, nullptr, {"enabled"}},
      {"push button", kExit, nullptr, nullptr, {"enabled"}},
      {"text", kAmplitude, nullptr, "0", {"read-only", "showing"}},
      {"text", kLength, nullptr, "100", {"read-only", "showing"}},
      {"text", kSwings, nullptr, "10", {"read-only", "showing"}},
      {"text", kTime, nullptr, "0", {"read-only", "showing"}},
      {"text", kAnswer, nullptr, "", {"showing"}, {"enabled"}},
      {"text", kCorrect, nullptr, "", {}, {"showing"}},
      {"spin button", kAmplitudeSpinner, nullptr, nullptr, {"enabled"}},
      {"spin button", kLengthSpinner, nullptr, nullptr, {"enabled"}},
      {"spin button", kSwingsSpinner, nullptr, nullptr, {"enabled"}},
      {"push button", kUp, kAmplitudeSpinner},
      {"push button", kDown, kAmplitudeSpinner},
      {"push button", kUp, kLengthSpinner},
      {"push button", kDown, kLengthSpinner},
      {"push button", kUp, kSwingsSpinner},
      {"push button", kDown, kSwingsSpinner},
      {"image", kBall, nullptr, nullptr, {"showing"}},
      {"image", "Тень шарика"},
      {"image", "Подвес"},
      {"image", "Эмблема"},
      {"filler", "Нить маятника"},
      // The instructions: their viewer is their text.
      {"text", "Описание работы", nullptr, nullptr, {"read-only", "multi-line", "showing"}},
      {"label", "Лабораторная работа"},
      {"label", "\"Определение ускорения свободного падения при помощи нитяного маятника\""},
      {"label", "Введите результат с точностью до сотых долей", nullptr, nullptr, {}, {"showing"}},
      {"label", "Амплитуда, см :"},
      {"label", "Длина нити, см :"},
      {"label", "Число колебаний :"},
      {"label", "Время колебаний, с :"},
      {"label", "Ускорение свободного падения :"},  // without the spaces and line break that place it
      {"label", "g, м/с"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.role) + " \"" + e.name + "\"" + (e.parent ? std::string(" in ") + e.parent : ""));
    const auto matching = std::count_if(nodes.begin(), nodes.end(), [&](const e2e::Node& n) {
      return n.role == e.role && n.name == e.name && (!e.parent || n.parent == e.parent);
    });
    ASSERT_EQ(matching, 1);
    const e2e::Node& node = *std::find_if(nodes.begin(), nodes.end(), [&](const e2e::Node& n) {
      return n.role == e.role && n.name == e.name && (!e.parent || n.parent == e.parent);
    });
    if (e.text) {
      EXPECT_TRUE(node.hasText);
      EXPECT_EQ(node.text, e.text);
    }
    for (const char* state : e.states) EXPECT_TRUE(node.Has(state)) << "not " << state;
    for (const char* state : e.notStates) EXPECT_FALSE(node.Has(state)) << state;
  }
  // The verdict label is empty at first; its purpose is in its description.
  const e2e::Node verdict = s.Find(e2e::Verdict());
  ASSERT_TRUE(verdict.found);
  EXPECT_EQ(verdict.name, "");
}

}  // namespace
