#include "shell/unix_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace shell {
namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};

// A signal handler may do almost nothing, so it only writes a byte; the event
// loop reads it on the other end and emits the Qt signal.
int handlerEnd = -1;
int loopEnd = -1;
std::array<struct sigaction, kSignals.size()> previousActions{};
UnixSignals* active = nullptr;
QSocketNotifier* notifier = nullptr;
volatile sig_atomic_t endsAtOnce = 0;

void OnSignal(int signal) {
  if (endsAtOnce) {
    // Blocked while its handler runs: it takes effect as this returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  const int savedErrno = errno;
  const char byte = 1;
  // Non-blocking: a flood of signals must never stall the interrupted code.
  [[maybe_unused]] const ssize_t ignored = ::send(handlerEnd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  errno = savedErrno;
}

}  // namespace

UnixSignals::UnixSignals(Early early, QObject* parent) : QObject(parent) {
  // The handlers are process-wide; only one object can own them.
  if (active) return;
  endsAtOnce = early == Early::kEnds;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return;
  handlerEnd = ends[0];
  loopEnd = ends[1];
  active = this;

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &action, &previousActions[i]);
  }
}

void UnixSignals::Listen() {
  if (active != this || notifier) return;
  endsAtOnce = 0;
  // A QSocketNotifier needs the event loop's dispatcher, which Qt makes.
  notifier = new QSocketNotifier(loopEnd, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this] {
    char buffer[64];
    while (::read(loopEnd, buffer, sizeof buffer) > 0) {
    }
    emit terminationRequested();
  });
}

UnixSignals::~UnixSignals() {
  if (active != this) return;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &previousActions[i], nullptr);
  }
  active = nullptr;
  endsAtOnce = 0;
  // The notifier must let go of the socket before it is closed.
  delete notifier;
  notifier = nullptr;
  ::close(handlerEnd);
  ::close(loopEnd);
  handlerEnd = -1;
  loopEnd = -1;
}

}  // namespace shell
