// Start-up time and memory of windowed programs, observed from outside on an
// X server: from spawning the process until its top-level window is mapped,
// and until that window's pixels are drawn; the process's peak resident
// memory (VmHWM) at that moment. The programs are launched in turn, round by
// round, so that a noisy moment hurts all of them alike.
//
// The server's root must be black (Xvfb -br): a window counts as drawn when
// most pixels of its middle and bottom rows are no longer black.
//
// usage: startup_bench LAUNCHES NAME=PROGRAM...
// prints tab-separated lines:
//   launch   name round mappedMs paintedMs hwmKiB
//   startup  name launches medianMappedMs medianPaintedMs medianHwmKiB

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLaunchTimeout = std::chrono::seconds(30);
constexpr auto kPollInterval = std::chrono::microseconds(500);
constexpr auto kPause = std::chrono::milliseconds(300);

struct Program {
  std::string name;
  std::string path;
  std::vector<double> mappedMs, paintedMs, hwmKiB;
};

struct Launch {
  double mappedMs = 0;
  double paintedMs = 0;
  long hwmKiB = 0;
};

// A window may vanish between two requests; that is not an error here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long VmHwmKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

std::optional<long> WindowPid(Display* display, Window window) {
  static const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success ||
      !data) {
    return std::nullopt;
  }
  std::optional<long> pid;
  if (format == 32 && count == 1) pid = *reinterpret_cast<long*>(data);
  XFree(data);
  return pid;
}

// Most of one row of the window is no longer the black of the root.
bool RowDrawn(Display* display, Window window, int y, int width) {
  XImage* row = XGetImage(display, window, 0, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
  if (!row) return false;
  int lit = 0;
  for (int x = 0; x < width; ++x) lit += (XGetPixel(row, x, 0) & 0xffffff) != 0;
  XDestroyImage(row);
  return 2 * lit > width;
}

bool Drawn(Display* display, Window window) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable || a.width < 2) return false;
  return RowDrawn(display, window, a.height / 2, a.width) && RowDrawn(display, window, a.height - 1, a.width);
}

void EndProcess(pid_t pid) {
  kill(pid, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::optional<Launch> LaunchOnce(Display* display, const Program& program) {
  // Forget what earlier launches left in the queue.
  XSync(display, True);
  char* argv[] = {const_cast<char*>(program.path.c_str()), nullptr};
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program.path.c_str(), nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "startup_bench: cannot start %s\n", program.path.c_str());
    return std::nullopt;
  }
  Launch launch;
  Window window = None;
  while (true) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && window == None && WindowPid(display, event.xmap.window) == pid) {
        window = event.xmap.window;
        launch.mappedMs = Ms(Clock::now() - start);
      }
    }
    if (window != None && Drawn(display, window)) {
      launch.paintedMs = Ms(Clock::now() - start);
      launch.hwmKiB = VmHwmKiB(pid);
      break;
    }
    if (Clock::now() - start > kLaunchTimeout || waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "startup_bench: %s showed no drawn window\n", program.name.c_str());
      EndProcess(pid);
      return std::nullopt;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  EndProcess(pid);
  return launch;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LAUNCHES NAME=PROGRAM...\n", argv[0]);
    return 2;
  }
  const int launches = std::max(1, std::atoi(argv[1]));
  std::vector<Program> programs;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "startup_bench: expected NAME=PROGRAM, got %s\n", argv[i]);
      return 2;
    }
    programs.push_back({arg.substr(0, eq), arg.substr(eq + 1), {}, {}, {}});
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "startup_bench: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreXError);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  for (int round = 0; round < launches; ++round) {
    for (Program& p : programs) {
      const std::optional<Launch> l = LaunchOnce(display, p);
      if (!l) return 1;
      p.mappedMs.push_back(l->mappedMs);
      p.paintedMs.push_back(l->paintedMs);
      p.hwmKiB.push_back(static_cast<double>(l->hwmKiB));
      std::printf("launch\t%s\t%d\t%.1f\t%.1f\t%ld\n", p.name.c_str(), round, l->mappedMs, l->paintedMs,
                  l->hwmKiB);
      std::fflush(stdout);
      std::this_thread::sleep_for(kPause);
    }
  }
  for (const Program& p : programs) {
    std::printf("startup\t%s\t%d\t%.1f\t%.1f\t%.0f\n", p.name.c_str(), launches, Median(p.mappedMs),
                Median(p.paintedMs), Median(p.hwmKiB));
  }
  XCloseDisplay(display);
  return 0;
}
