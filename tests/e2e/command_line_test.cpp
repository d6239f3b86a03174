// The program's command line: asked what it is, it answers without a
// display; Qt's options still reach Qt, and the display they name is the
// one switched and given back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/given_back.h"
#include "tests/e2e/program_session.h"
#include "tests/e2e/spawn.h"
#include "tests/e2e/xvfb_server.h"

namespace {

using e2e::ProgramRun;
using e2e::ProgramSession;
using e2e::XvfbServer;
using namespace std::chrono_literals;

// One stream of the program's: "1" for its standard output, "2" for its
// standard error; the other goes to /dev/null.
ProgramRun RunKeeping(const char* stream, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& changes) {
  std::vector<std::string> argv{"/bin/sh", "-c",
                                std::string("exec \"$0\" \"$@\" ") + (stream[0] == '1' ? "2" : "1") + ">/dev/null",
                                PENDULUM_LAB};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  e2e::SpawnRequest request;
  request.argv = std::move(argv);
  request.env = e2e::ChangedEnvironment(changes);
  return e2e::RunToEnd(std::move(request), 20s);
}

struct Case {
  std::vector<std::string> arguments;
  int status;
  std::string stdoutStarts;  // empty: nothing at all
  std::string stderrStarts;
};

TEST(CommandLineTest, AnswersWithoutTouchingAnyDisplay) {
  const Case cases[] = {
      {{"--help"}, 0, "Использование: pendulum-lab", ""},
      {{"-h"}, 0, "Использование: pendulum-lab", ""},
      {{"-platform", "xcb", "--help"}, 0, "Использование: pendulum-lab", ""},
      {{"--version"}, 0, "pendulum-lab 1.0.0\n", ""},
      {{"--bogus"}, 2, "", "pendulum-lab: неизвестный параметр «--bogus»\nИспользование: pendulum-lab"},
      {{"lesson"}, 2, "", "pendulum-lab: лишний аргумент «lesson»\nИспользование: pendulum-lab"},
      // What the program passes its own watchdog, typed by hand.
      {{"--display-watchdog"}, 2, "", "pendulum-lab: неизвестный параметр «--display-watchdog»\nИспользование"},
  };
  // No display at all, and one that names no server: either would make a
  // program that went for it fail with status 1.
  for (const char* display : {"DISPLAY", "DISPLAY=:65000"}) {
    for (const Case& c : cases) {
      std::string line;
      for (const std::string& a : c.arguments) line += " " + a;
      SCOPED_TRACE(std::string(display) + ": pendulum-lab" + line);
      const std::vector<std::string> changes{display, "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
      for (const char* stream : {"1", "2"}) {
        const ProgramRun run = RunKeeping(stream, c.arguments, changes);
        EXPECT_TRUE(e2e::ExitedWith(run.status, c.status)) << run.output;
        const std::string& starts = stream[0] == '1' ? c.stdoutStarts : c.stderrStarts;
        if (starts.empty()) {
          EXPECT_EQ(run.output, "") << "on " << stream;
        } else {
          EXPECT_EQ(run.output.substr(0, starts.size()), starts) << "on " << stream << ":\n" << run.output;
        }
      }
    }
  }
}

// -display names the display, whatever DISPLAY says: the laboratory comes up
// there, switched, and gives it back.
TEST(CommandLineTest, QtsDisplayOptionNamesTheDisplaySwitchedAndGivenBack) {
  std::string before;
  ProgramSession s(e2e::Recording(
      before, {"/bin/sh", "-c", "d=$DISPLAY; DISPLAY=:65000 exec \"$0\" -display \"$d\" -style Fusion"}));
  s.Start();
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return s.ScreenIs(1024, 768); })) << "the display was not switched";
  ASSERT_TRUE(s.SendDeleteWindow());
  EXPECT_TRUE(e2e::ExitedWith(s.WaitForExit(), 0));
  e2e::ExpectAllGivenBack(s.xvfb(), before);
}

}  // namespace
