#include "window/display_watchdog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace shell {
namespace {

// Messages from the program to the watchdog over a stream socket:
//   'A', width, height (16-bit, host order), name length (8-bit), display name
//   'D'
constexpr char kArm = 'A';
constexpr char kDisarm = 'D';
constexpr int kWatchFd = 3;
// Even a hung X server must not keep the watchdog alive for long.
constexpr unsigned kRestoreSeconds = 15;

int programEnd = -1;
pid_t watchdogPid = -1;

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL: a dead watchdog must not take the program down with SIGPIPE.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly size bytes; false on end of file or error.
bool ReadAll(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void CloseFdsFrom(int first) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0U, 0U) == 0) return;
#endif
  rlimit limit{};
  long last = 65536;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    last = static_cast<long>(limit.rlim_cur);
  }
  for (long fd = first; fd < last; ++fd) ::close(static_cast<int>(fd));
}

// Keeps nothing of the program but the socket: no terminal, no files, no
// working directory, none of its signal dispositions.
void DetachFromProgram(int watchEnd) {
  ::prctl(PR_SET_NAME, "pendulum-watch", 0, 0, 0);
  if (watchEnd != kWatchFd) {
    ::dup2(watchEnd, kWatchFd);
    ::close(watchEnd);
  }
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) {
    if (null >= 0 && null != fd) ::dup2(null, fd);
  }
  if (null > 2 && null != kWatchFd) ::close(null);
  CloseFdsFrom(kWatchFd + 1);
  ::fcntl(kWatchFd, F_SETFD, FD_CLOEXEC);
  if (::chdir("/") != 0) {
    // Staying in the old directory is harmless.
  }

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    // A terminal's Ctrl+C or hang-up reaches the whole process group; the
    // program restores the display itself then, so the watchdog must stay.
    const bool ignored = sig == SIGINT || sig == SIGTERM || sig == SIGHUP;
    ::sigaction(sig, ignored ? &ignore : &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void RunWatchdog(int watchEnd) {
  DetachFromProgram(watchEnd);
  bool armed = false;
  ScreenSize saved;
  std::string displayName;
  for (;;) {
    char kind = 0;
    if (!ReadAll(kWatchFd, &kind, 1)) break;
    if (kind == kDisarm) ::_exit(0);
    if (kind != kArm) ::_exit(0);
    std::int16_t size[2] = {};
    unsigned char nameLength = 0;
    if (!ReadAll(kWatchFd, reinterpret_cast<char*>(size), sizeof size) ||
        !ReadAll(kWatchFd, reinterpret_cast<char*>(&nameLength), 1)) {
      break;
    }
    std::string name(nameLength, '\0');
    if (!ReadAll(kWatchFd, name.data(), name.size())) break;
    saved = ScreenSize{size[0], size[1]};
    displayName = std::move(name);
    armed = true;
  }
  // End of file: the program is gone without disarming.
  if (armed) {
    ::alarm(kRestoreSeconds);
    ::setenv("DISPLAY", displayName.c_str(), 1);
    SetScreenResolution(saved.width, saved.height);
  }
  ::_exit(0);
}

}  // namespace

void DisplayWatchdog::Start() {
  if (watchdogPid > 0) return;
  int ends[2];
  // Close-on-exec: a program started from here (the calculator) must not hold
  // the socket open, or the watchdog would wait for it instead of us.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  if (pid == 0) {
    ::close(ends[0]);
    RunWatchdog(ends[1]);
  }
  ::close(ends[1]);
  programEnd = ends[0];
  watchdogPid = pid;
}

void DisplayWatchdog::Arm(ScreenSize saved) {
  if (programEnd < 0) return;
  const std::optional<std::string> name = X11DisplayName();
  if (!name || name->size() > 255) return;
  std::string message(1, kArm);
  message.append(reinterpret_cast<const char*>(&saved.width), sizeof saved.width);
  message.append(reinterpret_cast<const char*>(&saved.height), sizeof saved.height);
  message.push_back(static_cast<char>(static_cast<unsigned char>(name->size())));
  message.append(*name);
  WriteAll(programEnd, message.data(), message.size());
}

void DisplayWatchdog::Disarm() {
  if (programEnd < 0) return;
  WriteAll(programEnd, &kDisarm, 1);
  ::close(programEnd);
  programEnd = -1;
  // The watchdog leaves at once on this message; reap it so nothing lingers.
  while (::waitpid(watchdogPid, nullptr, 0) < 0 && errno == EINTR) {
  }
  watchdogPid = -1;
}

}  // namespace shell
