// A stand-in for the laboratory's process, driven by the shell tests:
//
//   shell_probe watch MODE REPORT [KEEP_OPEN]
//     Starts the display watchdog, which switches to 1024×768 and arms itself
//     with the display found before, as the laboratory does it while Qt
//     starts, and waits for the switch. KEEP_OPEN is opened first and left open, so
//     the test can see whether the watchdog kept it. Then writes REPORT
//     ("<watchdog pid> <width> <height>" after the switch) and, by MODE:
//       wait     sleeps until killed
//       calculator  starts the calculator first (it must start), then sleeps
//       segv     crashes
//       normal   restores the display itself, disarms, exits
//       disarm   disarms without restoring, exits
//     In the last two, exit code 0 means the watchdog was gone after Disarm.
//   shell_probe switching REPORT
//     Starts the watchdog, which switches to 1024×768, writes its pid and
//     kills itself at once, without waiting for the switch to end.
//   shell_probe unarmed REPORT
//     Starts a watchdog anew (this program run again as one), writes its
//     pid and exits without arming or disarming it.
//   shell_probe qt QT_ARGS...
//     Creates a QGuiApplication from QT_ARGS, prints the display the switch
//     would use and the screen size, then switches to 1024×768.

#include "shell/calculator_launch.h"
#include "shell/display_apply.h"
#include "tests/e2e/display_reading.h"
#include "shell/display_watchdog.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The child of this process named as the watchdog names itself.
pid_t FindWatchdogNow() {
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  pid_t found = -1;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    std::string name;
    pid_t parent = -1;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) std::istringstream(line.substr(5)) >> name;
      if (line.rfind("PPid:", 0) == 0) std::istringstream(line.substr(5)) >> parent;
    }
    if (parent == getpid() && name == "pendulum-watch") {
      found = pid;
      break;
    }
  }
  closedir(proc);
  return found;
}

// The watchdog names itself just after the fork; on a busy machine that may
// not have happened yet when the program looks.
pid_t FindWatchdog() {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (const pid_t pid = FindWatchdogNow(); pid > 0) return pid;
    usleep(10'000);
  }
  return -1;
}

// Written whole under another name first, so the test never reads half of it.
void WriteReport(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial);
    out << text << '\n';
  }
  std::rename(partial.c_str(), path.c_str());
}

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

int Watch(int argc, char** argv, const std::string& mode, const std::string& report,
          const char* keepOpen) {
  // The tests crash this process on purpose; no core files.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (keepOpen) open(keepOpen, O_RDONLY);  // deliberately without O_CLOEXEC, never closed
  std::unique_ptr<shell::DisplayWatchdog> watchdog = shell::DisplayWatchdog::StartSwitching({1024, 768});
  if (!watchdog) return 2;
  QCoreApplication app(argc, argv);
  const std::optional<shell::SavedScreen> saved = watchdog->AwaitSwitch(std::chrono::seconds(20)).found;
  if (!saved) return 2;
  if (mode == "calculator" && !shell::StartCalculator()) return 4;
  const pid_t watchdogPid = FindWatchdog();
  const shell::ScreenSize now = e2e::CurrentScreenSize().value_or(shell::ScreenSize{});
  WriteReport(report, std::to_string(watchdogPid) + " " + std::to_string(now.width) + " " +
                          std::to_string(now.height));

  if (mode == "wait" || mode == "calculator") {
    for (;;) pause();
  }
  if (mode == "segv") {
    raise(SIGSEGV);
    return 3;
  }
  if (mode == "normal") {
    shell::RestoreScreen(*saved);
    watchdog->Disarm();
    return Gone(watchdogPid) ? 0 : 1;
  }
  if (mode == "disarm") {
    watchdog->Disarm();
    return Gone(watchdogPid) ? 0 : 1;
  }
  return 2;
}

int DieSwitching(const std::string& report) {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  const std::unique_ptr<shell::DisplayWatchdog> watchdog = shell::DisplayWatchdog::StartSwitching({1024, 768});
  WriteReport(report, std::to_string(FindWatchdog()) + " 0 0");
  raise(SIGKILL);
  return 2;
}

int Unarmed(const std::string& report) {
  const std::unique_ptr<shell::DisplayWatchdog> watchdog = shell::DisplayWatchdog::StartAnew(std::nullopt);
  WriteReport(report, std::to_string(FindWatchdog()));
  // Gone without disarming, as a program that dies.
  std::_Exit(0);
}

int QtApplication(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const std::optional<std::string> display = shell::X11DisplayName();
  const std::optional<shell::ScreenSize> size = e2e::CurrentScreenSize();
  std::printf("display=%s\n", display ? display->c_str() : "none");
  if (size) {
    std::printf("size=%dx%d\n", size->width, size->height);
  } else {
    std::printf("size=none\n");
  }
  e2e::SetScreenResolution(1024, 768);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  shell::DisplayWatchdog::RunIfStartedAsOne(argc, argv);
  const std::vector<std::string> args(argv, argv + argc);
  if (args.size() >= 4 && args[1] == "watch") {
    return Watch(argc, argv, args[2], args[3], args.size() >= 5 ? argv[4] : nullptr);
  }
  if (args.size() == 3 && args[1] == "unarmed") return Unarmed(args[2]);
  if (args.size() == 3 && args[1] == "switching") return DieSwitching(args[2]);
  if (args.size() >= 2 && args[1] == "qt") {
    // QGuiApplication sees the program name and what follows "qt".
    argv[1] = argv[0];
    int qtArgc = argc - 1;
    return QtApplication(qtArgc, argv + 1);
  }
  std::fprintf(stderr, "usage: shell_probe watch|unarmed|qt ...\n");
  return 64;
}
