#include "shell/display_watchdog.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace shell {
namespace {

// Messages over a stream socket, each a kind, a length (32-bit) and that
// many bytes. From the program to the watchdog:
//   'A': the display name and the saved screen, as Pack writes them
//   'D': disarmed
// and, from a watchdog that switches the display itself, to the program:
//   'F': the saved screen as Pack writes it: what it found, sent before
//        anything is changed; or 'N': nothing found
//   'S': a width and a height (32-bit each): the switch is over, and the
//        switched output shows that size now
constexpr char kArm = 'A';
constexpr char kDisarm = 'D';
constexpr char kFound = 'F';
constexpr char kNothingFound = 'N';
constexpr char kSwitched = 'S';
constexpr int kWatchFd = 3;
// Far more than 16 CRTCs need; anything longer is no message of ours.
constexpr std::uint32_t kMaxLength = 1 << 20;
constexpr int kHeldFd = 4;
// Even a hung X server must not keep the watchdog alive for long.
constexpr unsigned kRestoreSeconds = 15;
// A disarmed watchdog leaves at once; one that has not within this time
// does not answer (stopped, say) and is killed.
constexpr auto kLeaveTime = std::chrono::seconds(2);
// What a process started by StartAnew is given to run as the watchdog.
constexpr char kStartedAsWatchdog[] = "--display-watchdog";

using Clock = std::chrono::steady_clock;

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

// Reads exactly size bytes; false on end of file or error, or once
// `deadline` (if any) has passed.
bool ReadAll(int fd, char* data, std::size_t size, std::optional<Clock::time_point> deadline) {
  while (size > 0) {
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      pollfd pfd{fd, POLLIN, 0};
      const int ready = ::poll(&pfd, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
    }
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

struct Message {
  char kind = 0;
  std::string bytes;
};

// Both ends' one reader. Nothing at end of file, on an error or a message
// too long to be ours, or once `deadline` has passed.
std::optional<Message> ReadMessage(int fd, std::optional<Clock::time_point> deadline = std::nullopt) {
  Message message;
  std::uint32_t length = 0;
  if (!ReadAll(fd, &message.kind, 1, deadline) ||
      !ReadAll(fd, reinterpret_cast<char*>(&length), sizeof length, deadline) || length > kMaxLength) {
    return std::nullopt;
  }
  message.bytes.resize(length);
  if (!ReadAll(fd, message.bytes.data(), length, deadline)) return std::nullopt;
  return message;
}

bool WriteMessage(int fd, char kind, const std::string& bytes = {}) {
  const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
  if (length > kMaxLength) return false;
  std::string message(1, kind);
  message.append(reinterpret_cast<const char*>(&length), sizeof length);
  message += bytes;
  return WriteAll(fd, message.data(), message.size());
}

// The saved screen as 32-bit words in host order (both ends are one
// program) and texts as a length and the bytes.
class Packer {
 public:
  void Word(std::uint32_t word) { bytes_.append(reinterpret_cast<const char*>(&word), sizeof word); }
  void Text(const std::string& text) {
    Word(static_cast<std::uint32_t>(text.size()));
    bytes_ += text;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class Unpacker {
 public:
  explicit Unpacker(std::string_view bytes) : rest_(bytes) {}
  std::uint32_t Word() {
    std::uint32_t word = 0;
    if (rest_.size() < sizeof word) {
      ok_ = false;
      return 0;
    }
    std::memcpy(&word, rest_.data(), sizeof word);
    rest_.remove_prefix(sizeof word);
    return word;
  }
  std::string Text() {
    const std::uint32_t size = Word();
    if (size > rest_.size()) {
      ok_ = false;
      return {};
    }
    std::string text(rest_.substr(0, size));
    rest_.remove_prefix(size);
    return text;
  }
  bool ok() const { return ok_; }
  // Nothing was missing and nothing is left over.
  bool Complete() const { return ok_ && rest_.empty(); }

 private:
  std::string_view rest_;
  bool ok_ = true;
};

// A panning's fields in the order they travel; the borders as their bits.
std::array<std::uint32_t*, 12> PanningWords(Panning& p) {
  return {&p.left,      &p.top,        &p.width,       &p.height,
          &p.trackLeft, &p.trackTop,   &p.trackWidth,  &p.trackHeight,
          reinterpret_cast<std::uint32_t*>(&p.borderLeft), reinterpret_cast<std::uint32_t*>(&p.borderTop),
          reinterpret_cast<std::uint32_t*>(&p.borderRight), reinterpret_cast<std::uint32_t*>(&p.borderBottom)};
}

void Pack(Packer& packer, const SavedScreen& saved) {
  packer.Word(static_cast<std::uint16_t>(saved.size.width));
  packer.Word(static_cast<std::uint16_t>(saved.size.height));
  packer.Text(saved.output);
  packer.Word(saved.layout ? 1 : 0);
  if (!saved.layout) return;
  const ScreenLayout& layout = *saved.layout;
  packer.Word(layout.width);
  packer.Word(layout.height);
  packer.Word(layout.widthMm);
  packer.Word(layout.heightMm);
  packer.Word(layout.primary);
  packer.Word(static_cast<std::uint32_t>(layout.crtcs.size()));
  for (const CrtcLayout& crtc : layout.crtcs) {
    packer.Word(crtc.crtc);
    packer.Word(crtc.mode);
    packer.Word(static_cast<std::uint32_t>(crtc.x));
    packer.Word(static_cast<std::uint32_t>(crtc.y));
    packer.Word(crtc.rotation);
    packer.Word(crtc.width);
    packer.Word(crtc.height);
    packer.Word(static_cast<std::uint32_t>(crtc.outputs.size()));
    for (const std::uint32_t output : crtc.outputs) packer.Word(output);
    Panning panning = crtc.panning;
    for (const std::uint32_t* word : PanningWords(panning)) packer.Word(*word);
  }
}

SavedScreen UnpackSavedScreen(Unpacker& unpacker) {
  SavedScreen saved;
  saved.size.width = static_cast<std::int16_t>(unpacker.Word());
  saved.size.height = static_cast<std::int16_t>(unpacker.Word());
  saved.output = unpacker.Text();
  if (unpacker.Word() == 0) return saved;
  ScreenLayout& layout = saved.layout.emplace();
  layout.width = unpacker.Word();
  layout.height = unpacker.Word();
  layout.widthMm = unpacker.Word();
  layout.heightMm = unpacker.Word();
  layout.primary = unpacker.Word();
  // A count is only followed as far as there are bytes, so garbage cannot
  // ask for much memory.
  for (std::uint32_t crtcs = unpacker.Word(); crtcs > 0 && unpacker.ok(); --crtcs) {
    CrtcLayout& crtc = layout.crtcs.emplace_back();
    crtc.crtc = unpacker.Word();
    crtc.mode = unpacker.Word();
    crtc.x = static_cast<std::int32_t>(unpacker.Word());
    crtc.y = static_cast<std::int32_t>(unpacker.Word());
    crtc.rotation = static_cast<std::uint16_t>(unpacker.Word());
    crtc.width = unpacker.Word();
    crtc.height = unpacker.Word();
    for (std::uint32_t outputs = unpacker.Word(); outputs > 0 && unpacker.ok(); --outputs) {
      crtc.outputs.push_back(unpacker.Word());
    }
    for (std::uint32_t* word : PanningWords(crtc.panning)) *word = unpacker.Word();
  }
  return saved;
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

// Keeps nothing of the program but the socket and the descriptor it was
// given to hold: no terminal, no files, no working directory, none of its
// signal dispositions.
void DetachFromProgram(int watchEnd, int held) {
  ::prctl(PR_SET_NAME, "pendulum-watch", 0, 0, 0);
  // A session and process group of its own: a signal to the program's whole
  // group (a lesson-length `timeout -s KILL`, a kill of the group) ends the
  // program, never the one that gives the display back.
  ::setsid();
  // Out of the way of the descriptors arranged below.
  if (held >= 0) held = ::fcntl(held, F_DUPFD, 10);
  if (watchEnd != kWatchFd) {
    ::dup2(watchEnd, kWatchFd);
    ::close(watchEnd);
  }
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) {
    if (null >= 0 && null != fd) ::dup2(null, fd);
  }
  if (null > 2 && null != kWatchFd) ::close(null);
  if (held >= 0) {
    ::dup2(held, kHeldFd);
    ::close(held);
  }
  CloseFdsFrom(held >= 0 ? kHeldFd + 1 : kWatchFd + 1);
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
    // Out of the terminal's reach already; what is sent to it alone of these
    // is meant for the program, which restores the display itself then.
    const bool ignored = sig == SIGINT || sig == SIGTERM || sig == SIGHUP;
    ::sigaction(sig, ignored ? &ignore : &standard, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// The watchdog's own work, once it is detached: the switch if asked, then
// the program's messages until it is gone.
[[noreturn]] void WatchProgram(std::optional<ScreenSize> switchTo) {
  std::optional<SavedScreen> saved;
  std::string displayName;
  if (switchTo) {
    // No Qt here: the display DISPLAY names, as the program's claim took it.
    displayName = X11DisplayName().value_or(std::string());
    bool found = false;
    ScreenSize reached{};
    SaveAndSwitch(switchTo->width, switchTo->height, [&](const SavedScreen& before) {
      // Armed, and the program told, before anything changes: should either
      // die during the switch, the other still has the display as it was.
      saved = before;
      found = true;
      Packer packer;
      Pack(packer, before);
      WriteMessage(kWatchFd, kFound, packer.bytes());
    }, &reached);
    if (!found) WriteMessage(kWatchFd, kNothingFound);
    Packer size;
    size.Word(static_cast<std::uint16_t>(reached.width));
    size.Word(static_cast<std::uint16_t>(reached.height));
    WriteMessage(kWatchFd, kSwitched, size.bytes());
  }
  while (const std::optional<Message> message = ReadMessage(kWatchFd)) {
    if (message->kind != kArm) ::_exit(0);  // disarmed, or no message of ours
    Unpacker unpacker(message->bytes);
    std::string name = unpacker.Text();
    SavedScreen screen = UnpackSavedScreen(unpacker);
    if (!unpacker.Complete()) break;
    displayName = std::move(name);
    saved = std::move(screen);
  }
  // End of file: the program is gone without disarming.
  if (saved) {
    ::alarm(kRestoreSeconds);
    ::setenv("DISPLAY", displayName.c_str(), 1);
    RestoreScreen(*saved);
  }
  ::_exit(0);
}

// Forks a watchdog. `switchTo`: it switches the display itself first. With
// `fresh`, the child starts this program anew as the watchdog, for a copy of
// a process with threads may do nothing but what a signal handler may do.
struct Forked {
  pid_t pid;
  int end;  // the program's end of the socket
};
std::optional<Forked> Fork(int held, std::optional<ScreenSize> switchTo, bool fresh) {
  int ends[2];
  // Close-on-exec: a program started from here (the calculator) must not hold
  // the socket open, or the watchdog would wait for it instead of us.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
  char name[] = "pendulum-watch";
  char argument[sizeof kStartedAsWatchdog];
  std::memcpy(argument, kStartedAsWatchdog, sizeof argument);
  char* const argv[] = {name, argument, nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(ends[0]);
    DetachFromProgram(ends[1], held);
    if (!fresh) WatchProgram(switchTo);
    ::fcntl(kWatchFd, F_SETFD, 0);
    ::execv("/proc/self/exe", argv);
    ::_exit(127);
  }
  ::close(ends[1]);
  return Forked{pid, ends[0]};
}

}  // namespace

DisplayWatchdog::DisplayWatchdog(pid_t pid, int end, bool switching) : pid_(pid), end_(end), switching_(switching) {}

DisplayWatchdog::~DisplayWatchdog() { Disarm(); }

std::unique_ptr<DisplayWatchdog> DisplayWatchdog::StartSwitching(ScreenSize size, int held) {
  const std::optional<Forked> forked = Fork(held, size, false);
  if (!forked) return nullptr;
  // The child waits for this process's time slice to end otherwise (3 ms
  // and more, measured): the switch would then still hold the server when
  // Qt connects, and keep Qt waiting.
  ::sched_yield();
  return std::unique_ptr<DisplayWatchdog>(new DisplayWatchdog(forked->pid, forked->end, true));
}

std::unique_ptr<DisplayWatchdog> DisplayWatchdog::StartAnew(const std::optional<SavedScreen>& saved, int held) {
  const std::optional<Forked> forked = Fork(held, std::nullopt, true);
  if (!forked) return nullptr;
  std::unique_ptr<DisplayWatchdog> watchdog(new DisplayWatchdog(forked->pid, forked->end, false));
  if (saved) watchdog->Arm(*saved);
  return watchdog;
}

void DisplayWatchdog::RunIfStartedAsOne(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], kStartedAsWatchdog) != 0) return;
  struct stat socket {};
  // Typed by hand: an unknown option like any other.
  if (::fstat(kWatchFd, &socket) != 0 || !S_ISSOCK(socket.st_mode)) return;
  ::prctl(PR_SET_NAME, "pendulum-watch", 0, 0, 0);
  ::fcntl(kWatchFd, F_SETFD, FD_CLOEXEC);
  WatchProgram(std::nullopt);
}

DisplayWatchdog::Switched DisplayWatchdog::AwaitSwitch(std::chrono::milliseconds timeout) {
  Switched switched;
  if (!switching_ || end_ < 0) return switched;
  switching_ = false;
  const auto deadline = Clock::now() + timeout;
  std::optional<Message> found = ReadMessage(end_, deadline);
  if (!found) {
    Reap();
    // What it said before it was killed is still there to read.
    found = ReadMessage(end_, Clock::now());
  }
  if (!found) return switched;
  if (found->kind == kFound) {
    Unpacker unpacker(found->bytes);
    SavedScreen screen = UnpackSavedScreen(unpacker);
    if (!unpacker.Complete()) return switched;
    switched.found = std::move(screen);
  } else if (found->kind != kNothingFound) {
    return switched;
  }
  switched.told = true;
  // The end of the switch; a watchdog that died during it leaves the display
  // part switched, which the program's restore puts back all the same.
  const std::optional<Message> over = ReadMessage(end_, deadline);
  if (!over || over->kind != kSwitched || over->bytes.size() != 8) {
    Reap();
    return switched;
  }
  switched.over = true;
  Unpacker unpacker(over->bytes);
  const auto width = static_cast<std::int16_t>(unpacker.Word());
  const auto height = static_cast<std::int16_t>(unpacker.Word());
  if (width > 0 && height > 0) switched.reached = ScreenSize{width, height};
  return switched;
}

void DisplayWatchdog::Arm(const SavedScreen& saved) {
  if (end_ < 0) return;
  const std::optional<std::string> name = X11DisplayName();
  if (!name) return;
  Packer packer;
  packer.Text(*name);
  Pack(packer, saved);
  WriteMessage(end_, kArm, packer.bytes());
}

void DisplayWatchdog::Disarm() {
  if (end_ < 0) return;
  // Not while it switches: it would take the message before restoring anything.
  if (switching_) AwaitSwitch(kLeaveTime);
  // Not blocking: a stopped watchdog may have let its socket fill up.
  const std::string message = {kDisarm, 0, 0, 0, 0};
  [[maybe_unused]] const ssize_t sent = ::send(end_, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  Reap();
  ::close(end_);
  end_ = -1;
}

bool DisplayWatchdog::Ended() {
  if (pid_ < 0) return true;
  char buffer[256];
  const ssize_t n = ::recv(end_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) return false;
  Reap();
  return true;
}

void DisplayWatchdog::Reap() {
  if (pid_ < 0) return;
  // It leaves by ending: its end of the socket closes then. One that has not
  // within the time (stopped, say) is killed, harmlessly where it is already
  // on its way out; either way, the wait below is short.
  // Only the hang-up is waited for: what it said stays there to be read.
  const auto deadline = Clock::now() + kLeaveTime;
  for (;;) {
    pollfd pfd{end_, 0, 0};
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    const int ready = ::poll(&pfd, 1, static_cast<int>(left));
    if ((ready < 0 && errno != EINTR) || (ready > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)))) break;
  }
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace shell
