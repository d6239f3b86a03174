// The ways out that another program causes: a signal to the laboratory's
// whole process group, a start with the standard streams closed, its window
// destroyed by another client, its claim on the display taken by another
// client. Each time the display must come back exactly as it was found and
// nothing may be left running.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/given_back.h"
#include "tests/e2e/process_cleanup.h"
#include "tests/e2e/program_session.h"

// Xlib's macros (None, Status, Bool …) clash with Qt's names: after Qt.
#include <X11/Xlib.h>

namespace {

using e2e::ProgramSession;
using e2e::XvfbServer;
using namespace e2e::names;
using namespace std::chrono_literals;

using e2e::ExpectAllGivenBack;
using e2e::Recording;

// ---------------------------------------------------------------------------
// A signal to the whole process group

class GroupSignalTest : public ::testing::TestWithParam<int> {};

// Started in a group of its own, as a shell's job or a wrapper starts it.
TEST_P(GroupSignalTest, TheDisplayComesBack) {
  std::string before;
  ProgramSession s(Recording(before, {"setsid"}));
  s.Start();
  ASSERT_TRUE(s.ScreenIs(1024, 768));
  ASSERT_EQ(getpgid(s.pid()), s.pid()) << "not a group of its own";

  ASSERT_EQ(kill(-s.pid(), GetParam()), 0);
  const std::optional<int> status = s.WaitForExit(20s);
  ASSERT_TRUE(status) << "the program did not end";
  ExpectAllGivenBack(s.xvfb(), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, GroupSignalTest,
                         ::testing::Values(SIGKILL, SIGSEGV, SIGABRT, SIGQUIT, SIGUSR1, SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A lesson-length wrapper: timeout signals its whole group.
TEST(GroupSignalTest, TimeoutKillGivesTheDisplayBack) {
  std::string before;
  ProgramSession s(Recording(before, {"timeout", "-s", "KILL", "20"}));
  s.Start();
  ASSERT_TRUE(s.ScreenIs(1024, 768));
  const std::optional<int> status = s.WaitForExit(40s);
  ASSERT_TRUE(status) << "timeout did not end it";
  ExpectAllGivenBack(s.xvfb(), before);
}

// ---------------------------------------------------------------------------
// Closed standard streams

std::string Target(pid_t pid, int fd) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error).string();
}

class ClosedStreamsTest : public ::testing::TestWithParam<bool> {};

TEST_P(ClosedStreamsTest, ChangeNothing) {
  const bool runtimeDir = GetParam();
  std::string before;
  ProgramSession::Options options = Recording(before, {"sh", "-c", "exec \"$0\" <&- >&- 2>&-"});
  // Without it Qt warns on stderr at start-up.
  if (!runtimeDir) options.env.emplace_back("XDG_RUNTIME_DIR");
  ProgramSession s(options);
  s.Start();
  EXPECT_TRUE(s.ScreenIs(1024, 768));
  for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(Target(s.pid(), fd), "/dev/null") << "descriptor " << fd;

  s.Click(e2e::Button(kExit));
  EXPECT_TRUE(e2e::ExitedWith(s.WaitForExit(), 0));
  ExpectAllGivenBack(s.xvfb(), before);
  // Nothing holds the display: the next start comes up.
  s.Relaunch();
  s.Click(e2e::Button(kExit));
  EXPECT_TRUE(e2e::ExitedWith(s.WaitForExit(), 0));
}

INSTANTIATE_TEST_SUITE_P(RuntimeDir, ClosedStreamsTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "WithRuntimeDir" : "WithoutRuntimeDir"; });

// ---------------------------------------------------------------------------
// Another client

TEST(AnotherClientTest, DestroyingTheWindowEndsTheLaboratoryAsAClose) {
  std::string before;
  ProgramSession s(Recording(before));
  s.Start();
  const std::optional<e2e::WindowGeometry> window = s.ProgramWindow();
  ASSERT_TRUE(window);
  ASSERT_EQ(s.xvfb().Run({"xdotool", "windowclose", std::to_string(window->id)}).exitCode, 0);

  const std::optional<int> status = s.WaitForExit(20s);
  ASSERT_TRUE(status) << "the laboratory runs on without its window";
  EXPECT_TRUE(e2e::ExitedWith(status, 0)) << "wait status " << *status;
  ExpectAllGivenBack(s.xvfb(), before);
}

// Takes the laboratory's claim on the display, then goes, as a hostile or
// broken client might.
void TakeTheClaim(const std::string& display) {
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr);
  const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(x, XInternAtom(x, "_PENDULUM_LAB_S0", False), window, CurrentTime);
  XSync(x, False);
  XCloseDisplay(x);
}

TEST(AnotherClientTest, TakingTheClaimLetsNoSecondLaboratoryIn) {
  std::string before;
  ProgramSession s(Recording(before));
  s.Start();
  ASSERT_NO_FATAL_FAILURE(TakeTheClaim(s.xvfb().display()));

  // The running one is asked and answers: the second one ends at once.
  const e2e::ProgramRun second = s.RunAnother({}, 20s);
  EXPECT_TRUE(e2e::ExitedWith(second.status, 0)) << second.output;
  EXPECT_EQ(e2e::RunningChildrenNamed("pendulum-lab").size(), 1u);
  EXPECT_TRUE(s.ScreenIs(1024, 768));

  s.Click(e2e::Button(kExit));
  EXPECT_TRUE(e2e::ExitedWith(s.WaitForExit(), 0));
  ExpectAllGivenBack(s.xvfb(), before);
}

}  // namespace
