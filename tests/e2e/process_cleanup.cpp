#include "tests/e2e/process_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>

namespace e2e {
namespace {

long ParsePid(const char* text) {
  long value = 0;
  if (*text == '\0') return 0;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return 0;
    value = value * 10 + (*text - '0');
  }
  return value;
}

// The parent of `pid` from /proc/<pid>/stat: the field after the state,
// which follows the last ')' (the command name may hold anything).
long ParentOf(long pid) {
  char path[40] = "/proc/";
  char digits[24];
  int n = 0;
  for (long rest = pid; rest > 0 && n < 23; rest /= 10) digits[n++] = static_cast<char>('0' + rest % 10);
  int at = 6;
  while (n > 0) path[at++] = digits[--n];
  const char tail[] = "/stat";
  for (const char* t = tail; *t; ++t) path[at++] = *t;
  path[at] = '\0';
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char stat[1024];
  const ssize_t got = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  if (got <= 0) return -1;
  stat[got] = '\0';
  const char* close = nullptr;
  for (const char* c = stat; *c; ++c) {
    if (*c == ')') close = c;
  }
  if (!close || !close[1] || !close[2] || close[3] != ' ') return -1;
  long parent = 0;
  for (const char* c = close + 4; *c >= '0' && *c <= '9'; ++c) parent = parent * 10 + (*c - '0');
  return parent;
}

// Sends `signal` to this process's children; whether there were any.
bool SignalChildren(long self, int signal) {
  const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  bool any = false;
  // glibc's dirent64 has the kernel's layout of what getdents64 returns.
  alignas(dirent64) char buffer[8192];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long offset = 0; offset < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      const long pid = ParsePid(entry->d_name);
      if (pid > 0 && ParentOf(pid) == self) {
        ::kill(static_cast<pid_t>(pid), signal);
        any = true;
      }
    }
  }
  ::close(dir);
  return any;
}

void OnTermination(int signal) {
  EndDescendants();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void ReapEndedChildren() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

void EndDescendants() {
  const long self = ::getpid();
  const timespec pause{0, 10'000'000};
  // Asked first, so that the X servers take their lock files and sockets in
  // /tmp with them, which killed they cannot.
  if (SignalChildren(self, SIGTERM)) {
    for (int round = 0; round < 200; ++round) {
      ::nanosleep(&pause, nullptr);
      ReapEndedChildren();
      if (!SignalChildren(self, 0)) return;
    }
  }
  // Then killed, the children first; their own children then come to this
  // process, the subreaper, and go in the next round.
  for (int round = 0; round < 500; ++round) {
    const bool any = SignalChildren(self, SIGKILL);
    ReapEndedChildren();
    if (!any) return;
    ::nanosleep(&pause, nullptr);
  }
}

void EndDescendantsOnTermination() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  // ctest stopped by a signal leaves its running tests behind: a test
  // program whose parent goes is stopped as well.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  struct sigaction action {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace e2e
