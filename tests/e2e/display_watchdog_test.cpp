// The watchdog is exercised through shell_probe, a small program that plays
// the laboratory's part: the tests kill it, crash it or let it end normally
// and watch the screen of their own Xvfb.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/e2e/test_directory.h"
#include "tests/e2e/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using e2e::XvfbServer;
using namespace std::chrono_literals;

struct Report {
  pid_t watchdog = -1;
  int width = 0;
  int height = 0;
};

// Whether pid is a live (not yet ended) watchdog process.
bool WatchdogAlive(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool named = false;
  bool zombie = false;
  while (std::getline(status, line)) {
    if (line.rfind("Name:", 0) == 0) named = line.find("pendulum-watch") != std::string::npos;
    if (line.rfind("State:", 0) == 0) zombie = line.find('Z') != std::string::npos;
  }
  return named && !zombie;
}

// The signals a process ignores, from /proc.
unsigned long long IgnoredSignals(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigIgn:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

class DisplayWatchdogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The watchdog outlives the probe; as subreaper this process inherits and
    // reaps it instead of leaving that to whatever runs as init.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    xvfb_.Start();
    ASSERT_TRUE(xvfb_.AddMode(e2e::kMode1024x768));
    dir_ = e2e::NewTestDirectory("watchdog");
    report_ = (dir_ / "report").string();
  }

  void TearDown() override {
    if (probe_ > 0) {
      kill(probe_, SIGKILL);
      XvfbServer::WaitForExit(probe_);
    }
    if (started_ && WatchdogAlive(started_->watchdog)) {
      kill(started_->watchdog, SIGKILL);
      XvfbServer::WaitForExit(started_->watchdog, 1s);
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Starts the probe in the given mode and waits for its report.
  Report StartProbe(const std::string& mode, const std::string& keepOpen = {},
                    const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv{PENDULUM_SHELL_PROBE, "watch", mode, report_};
    if (!keepOpen.empty()) argv.push_back(keepOpen);
    probe_ = xvfb_.Spawn(argv, environment);
    EXPECT_TRUE(XvfbServer::WaitFor([&] { return fs::exists(report_); }))
        << "the probe never reported";
    Report report;
    std::ifstream(report_) >> report.watchdog >> report.width >> report.height;
    started_ = report;
    return report;
  }

  // Waits for the probe to end and returns its wait status.
  int ProbeEnded() {
    const std::optional<int> status = XvfbServer::WaitForExit(probe_);
    EXPECT_TRUE(status) << "the probe did not end";
    probe_ = -1;
    return status.value_or(-1);
  }

  bool ScreenIs(int width, int height) const {
    const auto screen = xvfb_.Screen();
    return screen && screen->width == width && screen->height == height;
  }

  // Once the probe is gone the watchdog is this process's child, reaped here;
  // if the probe reaped it, it is simply gone.
  static bool WatchdogEnds(pid_t pid) {
    return XvfbServer::WaitFor([&] {
      const pid_t reaped = waitpid(pid, nullptr, WNOHANG);
      return reaped == pid || (reaped < 0 && !WatchdogAlive(pid));
    });
  }

  XvfbServer xvfb_;
  fs::path dir_;
  std::string report_;
  pid_t probe_ = -1;
  std::optional<Report> started_;  // what the probe reported
};

class DisplayWatchdogDeathTest : public DisplayWatchdogTest,
                                 public ::testing::WithParamInterface<int> {};

// However the program dies, the saved size comes back and the watchdog ends.
TEST_P(DisplayWatchdogDeathTest, RestoresTheSavedSizeWhenTheProgramDies) {
  const int signal = GetParam();
  const Report report = StartProbe(signal == SIGSEGV ? "segv" : "wait");
  ASSERT_GT(report.watchdog, 0);
  EXPECT_EQ(report.width, 1024);
  EXPECT_EQ(report.height, 768);

  if (signal != SIGSEGV) kill(probe_, signal);
  const int status = ProbeEnded();
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the probe did not die";

  EXPECT_TRUE(XvfbServer::WaitFor([&] { return ScreenIs(1280, 1024); }))
      << "the screen was not restored";
  EXPECT_TRUE(WatchdogEnds(report.watchdog)) << "the watchdog stayed behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, DisplayWatchdogDeathTest,
                         ::testing::Values(SIGKILL, SIGSEGV, SIGABRT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// The watchdog switches the display while the program starts Qt; a program
// that dies before the switch is over still gets the display back.
TEST_F(DisplayWatchdogTest, RestoresWhenTheProgramDiesDuringTheSwitch) {
  probe_ = xvfb_.Spawn({PENDULUM_SHELL_PROBE, "switching", report_});
  const int status = ProbeEnded();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  pid_t watchdog = -1;
  std::ifstream(report_) >> watchdog;
  ASSERT_GT(watchdog, 0);
  EXPECT_TRUE(WatchdogEnds(watchdog)) << "the watchdog stayed behind";
  EXPECT_TRUE(ScreenIs(1280, 1024)) << "the screen was not restored";
}

// A terminal's Ctrl+C or hang-up reaches the watchdog too; it must outlast
// the program to restore after it.
TEST_F(DisplayWatchdogTest, IgnoresTerminalSignalsAndStillRestores) {
  const Report report = StartProbe("wait");
  ASSERT_GT(report.watchdog, 0);
  const unsigned long long ignored = IgnoredSignals(report.watchdog);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_TRUE(ignored & (1ULL << (signal - 1))) << sigabbrev_np(signal);
    kill(report.watchdog, signal);
  }
  EXPECT_TRUE(WatchdogAlive(report.watchdog));

  kill(probe_, SIGKILL);
  ProbeEnded();
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return ScreenIs(1280, 1024); }));
  EXPECT_TRUE(WatchdogEnds(report.watchdog));
}

TEST_F(DisplayWatchdogTest, KeepsNoDescriptorOfTheProgramButItsSocket) {
  const std::string marker = (dir_ / "marker").string();
  std::ofstream(marker) << "open in the program";
  const Report report = StartProbe("wait", marker);
  ASSERT_GT(report.watchdog, 0);

  std::set<int> fds;
  const fs::path fdDir = "/proc/" + std::to_string(report.watchdog) + "/fd";
  for (const auto& entry : fs::directory_iterator(fdDir)) {
    fds.insert(std::stoi(entry.path().filename().string()));
    std::error_code error;
    const fs::path target = fs::read_symlink(entry.path(), error);
    EXPECT_NE(target, fs::path(marker));
    if (std::stoi(entry.path().filename().string()) <= 2) {
      EXPECT_EQ(target, fs::path("/dev/null")) << entry.path();
    }
  }
  EXPECT_EQ(fds, (std::set<int>{0, 1, 2, 3}));
}

// A program started from the laboratory (the calculator) must not inherit
// the watchdog's socket, or a crash would go unnoticed while it runs.
TEST_F(DisplayWatchdogTest, RestoresWhileACalculatorStartedByTheProgramRuns) {
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  const fs::path calculatorPid = dir_ / "calculator.pid";
  const fs::path calculator = bin / "gnome-calculator";
  std::ofstream(calculator) << "#!/bin/sh\n"
                            << "echo $$ > '" << calculatorPid.string() << ".partial'\n"
                            << "/bin/mv '" << calculatorPid.string() << ".partial' '"
                            << calculatorPid.string() << "'\n"
                            << "exec /bin/sleep 600\n";
  fs::permissions(calculator, fs::perms(0755));

  const Report report = StartProbe("calculator", {}, {"PATH=" + bin.string()});
  ASSERT_GT(report.watchdog, 0);
  ASSERT_TRUE(XvfbServer::WaitFor([&] { return fs::exists(calculatorPid); }));
  pid_t sleeper = -1;
  std::ifstream(calculatorPid) >> sleeper;
  ASSERT_GT(sleeper, 0);

  kill(probe_, SIGKILL);
  ProbeEnded();
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return ScreenIs(1280, 1024); }))
      << "the screen was not restored";
  EXPECT_EQ(kill(sleeper, 0), 0) << "the calculator should still be running";
  kill(sleeper, SIGKILL);
  XvfbServer::WaitForExit(sleeper);
  EXPECT_TRUE(WatchdogEnds(report.watchdog));
}

struct Disarming {
  const char* mode;  // the probe's
  int width;         // the screen afterwards
  int height;
};

std::ostream& operator<<(std::ostream& out, const Disarming& d) { return out << d.mode; }

class DisarmedWatchdogTest : public DisplayWatchdogTest, public ::testing::WithParamInterface<Disarming> {};

// Disarmed, the watchdog leaves at once, reaped by the program (its exit
// code 0 says so), and restores nothing: the display is as the program left
// it, restored ("normal") or still switched ("disarm").
TEST_P(DisarmedWatchdogTest, LeavesAtOnceAndRestoresNothing) {
  const Report report = StartProbe(GetParam().mode);
  ASSERT_GT(report.watchdog, 0);
  EXPECT_EQ(report.width, 1024);
  const int status = ProbeEnded();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the watchdog was still there after Disarm";
  EXPECT_FALSE(WatchdogAlive(report.watchdog));
  EXPECT_TRUE(ScreenIs(GetParam().width, GetParam().height));
}

INSTANTIATE_TEST_SUITE_P(Endings, DisarmedWatchdogTest,
                         ::testing::Values(Disarming{"normal", 1280, 1024}, Disarming{"disarm", 1024, 768}),
                         [](const auto& info) { return std::string(info.param.mode); });

// Never armed (no X11 at start, say): the watchdog leaves with the program
// and touches nothing.
TEST_F(DisplayWatchdogTest, UnarmedWatchdogEndsWithTheProgram) {
  ASSERT_EQ(xvfb_.Run({"xrandr", "--output", xvfb_.OutputName(), "--mode",
                       e2e::kMode1024x768.name})
                .exitCode,
            0);
  probe_ = xvfb_.Spawn({PENDULUM_SHELL_PROBE, "unarmed", report_});
  const int status = ProbeEnded();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  pid_t watchdog = -1;
  std::ifstream(report_) >> watchdog;
  ASSERT_GT(watchdog, 0);
  EXPECT_TRUE(WatchdogEnds(watchdog));
  EXPECT_TRUE(ScreenIs(1024, 768));
}

// With the X server gone the watchdog cannot restore; it must not hang.
TEST_F(DisplayWatchdogTest, EndsWhenTheXServerIsGone) {
  const Report report = StartProbe("wait");
  ASSERT_GT(report.watchdog, 0);
  xvfb_.Stop();
  kill(probe_, SIGKILL);
  ProbeEnded();
  EXPECT_TRUE(WatchdogEnds(report.watchdog));
}

}  // namespace
