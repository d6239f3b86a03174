// Nothing outlives a test: every process its fixtures start, every file,
// directory and socket they make (in TMPDIR, and the X servers' lock files
// and sockets in /tmp), however the test process ends. And `make run`
// outside a desktop session leaves no session bus behind.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/process_cleanup.h"
#include "tests/e2e/program_session.h"
#include "tests/e2e/spawn.h"
#include "tests/e2e/test_directory.h"
#include "tests/e2e/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using e2e::XvfbServer;
using namespace std::chrono_literals;

// What is left in a directory, one path a line.
std::string Contents(const fs::path& dir) {
  std::string found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    found += "\n  " + it->path().string();
  }
  return found;
}

// The lock file of display ":N" in /tmp, and its socket, if the lock names
// one of our processes. (A socket alone says nothing: servers started
// without a lock file, as some are, share the numbers.)
std::string XFilesLeft(const std::string& display, const std::set<pid_t>& ours) {
  const std::string number = display.substr(1);
  const fs::path lock = "/tmp/.X" + number + "-lock";
  const fs::path socket = "/tmp/.X11-unix/X" + number;
  std::ifstream in(lock);
  long owner = 0;
  if (!(in >> owner) || !ours.count(static_cast<pid_t>(owner))) return {};
  std::error_code ignored;
  // Appended, not chained with +: GCC 12 warns falsely of an overlap there at -O3.
  std::string left = " ";
  left += lock.string();
  if (fs::exists(socket, ignored)) {
    left += " ";
    left += socket.string();
  }
  return left;
}

struct Ending {
  const char* label;
  const char* how;  // the line the holder is sent, if any
  int signal;       // or the signal
  bool wholeTree;   // sent to every process of the holder at once, as ctest kills at a timeout
  bool (*ended)(int status);
};

std::ostream& operator<<(std::ostream& out, const Ending& e) { return out << e.label; }

bool Exited(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
template <int kSignal>
bool Killed(int status) {
  return WIFSIGNALED(status) && WTERMSIG(status) == kSignal;
}

class FixtureEndingTest : public ::testing::TestWithParam<Ending> {};

TEST_P(FixtureEndingTest, LeavesNoProcessNoFileAndNoXLockBehind) {
  const Ending& ending = GetParam();
  // What outlives the holder comes back here and can be seen and reaped.
  e2e::EndDescendantsOnTermination();
  const fs::path tmp = e2e::NewTestDirectory("tmp");
  int input[2];
  int output[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  e2e::SpawnRequest request;
  request.argv = {PENDULUM_SESSION_HOLDER};
  request.env = e2e::ChangedEnvironment({"TMPDIR=" + tmp.string()});
  request.stdinFd = input[0];
  request.stdoutFd = output[1];
  request.noCoreFile = true;
  const pid_t holder = e2e::SpawnProcess(request);
  close(input[0]);
  close(output[1]);
  std::string line;
  char c = 0;
  while (read(output[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(output[0]);
  std::istringstream words(line);
  pid_t lab = 0;
  std::string xvfb;
  std::string xwayland;
  ASSERT_TRUE(words >> lab >> xvfb >> xwayland) << "the fixtures did not start: " << line;

  const std::map<pid_t, std::string> started = e2e::Descendants(holder);
  std::set<std::string> names;
  std::set<pid_t> ours{holder};
  for (const auto& [pid, name] : started) {
    names.insert(name);
    ours.insert(pid);
  }
  // (weston starts its Xwayland only for the first X client.)
  for (const char* expected : {"Xvfb", "weston", "dbus-daemon", "python3", "pendulum-lab"}) {
    EXPECT_TRUE(names.count(expected)) << "no " << expected << " among the fixtures' processes";
  }
  EXPECT_FALSE(Contents(tmp).empty()) << "the fixtures made nothing in TMPDIR";

  if (ending.wholeTree) {
    for (const auto& [pid, name] : started) kill(pid, ending.signal);
  }
  if (ending.signal != 0) {
    ASSERT_EQ(kill(holder, ending.signal), 0);
  } else {
    const std::string how = std::string(ending.how) + "\n";
    ASSERT_EQ(write(input[1], how.data(), how.size()), static_cast<ssize_t>(how.size()));
  }
  close(input[1]);
  const std::optional<int> status = XvfbServer::WaitForExit(holder, 30s);
  ASSERT_TRUE(status) << "the holder did not end";
  EXPECT_TRUE(ending.ended(*status)) << "wait status " << *status;

  // The holder's janitor comes back here too, and ends once it has cleared up.
  std::string left;
  const bool allGone = XvfbServer::WaitFor(
      [&] {
        e2e::ReapEndedChildren();
        left.clear();
        for (const auto& [pid, name] : e2e::Descendants(getpid())) left += " " + name + "(" + std::to_string(pid) + ")";
        return left.empty();
      },
      30s);
  EXPECT_TRUE(allGone) << "left running:" << left;
  EXPECT_EQ(Contents(tmp), "") << "left in TMPDIR";
  for (const std::string& display : {xvfb, xwayland}) {
    EXPECT_EQ(XFilesLeft(display, ours), "") << "left in /tmp by the server of " << display << " (Xvfb " << xvfb
                                             << ", Xwayland " << xwayland << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, FixtureEndingTest,
    ::testing::Values(Ending{"Normally", "return", 0, false, Exited},
                      Ending{"ByAnUncaughtException", "throw", 0, false, Killed<SIGABRT>},
                      Ending{"BySigterm", "", SIGTERM, false, Killed<SIGTERM>},
                      Ending{"BySigint", "", SIGINT, false, Killed<SIGINT>},
                      Ending{"BySighup", "", SIGHUP, false, Killed<SIGHUP>},
                      Ending{"BySigkill", "", SIGKILL, false, Killed<SIGKILL>},
                      Ending{"BySigkillWithEveryProcessOfIt", "", SIGKILL, true, Killed<SIGKILL>}),
    [](const auto& info) { return std::string(info.param.label); });

// `make run` outside a desktop session: no session bus, so libdbus starts
// one through dbus-x11 as the laboratory connects (it always does, for the
// accessibility layer). The bare program shows that this bus outlives it;
// started as `make run` starts it, the bus ends with the laboratory.
struct BusCase {
  const char* label;
  bool asMakeRunDoes;
  bool busLeft;
};

std::ostream& operator<<(std::ostream& out, const BusCase& c) { return out << c.label; }

class SessionBusTest : public ::testing::TestWithParam<BusCase> {};

TEST_P(SessionBusTest, OutsideADesktopSession) {
  const BusCase& c = GetParam();
  // The bus and its launcher detach; they come back here, to be seen.
  e2e::EndDescendantsOnTermination();
  XvfbServer xvfb;
  xvfb.Start();
  const fs::path runtime = e2e::NewTestDirectory("runtime");
  e2e::SpawnRequest request;
  request.argv = {PENDULUM_LAB};
  if (c.asMakeRunDoes) request.argv.insert(request.argv.begin(), PENDULUM_WITH_SESSION_BUS);
  request.env = xvfb.Environment({"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR=" + runtime.string(),
                                  "QT_QPA_PLATFORM=xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "LC_ALL=C.UTF-8"});
  request.dieWithParent = true;
  request.noCoreFile = true;
  const pid_t program = e2e::SpawnProcess(request);

  const e2e::CommandResult found =
      xvfb.Run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Виртуальная лаборатория"});
  const std::string window = found.output.substr(0, found.output.find('\n'));
  ASSERT_EQ(found.exitCode, 0) << "no laboratory window: " << found.output;
  const e2e::CommandResult closed = xvfb.Run({"xdotool", "windowfocus", "--sync", window, "key", "Escape"});
  ASSERT_EQ(closed.exitCode, 0) << closed.output;
  EXPECT_TRUE(e2e::ExitedWith(XvfbServer::WaitForExit(program, 20s), 0));

  // What is still there besides the X server, once whatever ends with the
  // program has had time to.
  std::map<pid_t, std::string> left;
  const auto nothingLeft = [&] {
    e2e::ReapEndedChildren();
    left = e2e::Descendants(getpid());
    std::erase_if(left, [&](const auto& process) { return process.second == "Xvfb"; });
    return left.empty();
  };
  XvfbServer::WaitFor(nothingLeft, c.busLeft ? 2s : 10s);
  std::string names;
  for (const auto& [pid, name] : left) names += " " + name;
  EXPECT_EQ(names.find("dbus-daemon") != std::string::npos, c.busLeft) << "left running:" << names;
  if (!c.busLeft) {
    EXPECT_EQ(names, "");
  }
  for (const auto& [pid, name] : left) kill(pid, SIGTERM);
  XvfbServer::WaitFor(nothingLeft, 10s);
}

INSTANTIATE_TEST_SUITE_P(MakeRun, SessionBusTest,
                         ::testing::Values(BusCase{"TheBareProgramLeavesTheBusItAutolaunched", false, true},
                                           BusCase{"AsMakeRunStartsItNothingIsLeft", true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
