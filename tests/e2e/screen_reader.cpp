#include "tests/e2e/screen_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "tests/e2e/program_session.h"
#include "tests/e2e/spawn.h"
#include "tests/e2e/xvfb_server.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Orca's debug entries begin with their time, "HH:MM:SS.ffffff - "; the lines
// of a long one go on indented by as much.
constexpr std::string_view kTimeShape = "00:00:00.000000 - ";
// 18 characters: 15 of time and 3 of " - ".
constexpr std::size_t kIndent = kTimeShape.size();

// A '0' in the shape stands for any digit and the other characters must match exactly:
// "12:34:56.789012 - x" begins an entry, "12:34:56 - and more" fails at the missing dot. The
// digits' ranges are not checked.
bool StartsEntry(const std::string& line) {
  if (line.size() < kTimeShape.size()) return false;
  for (std::size_t i = 0; i < kTimeShape.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kTimeShape[i] == '0' ? !digit : line[i] != kTimeShape[i]) return false;
  }
  return true;
}
const std::string kSpeech = "SPEECH OUTPUT: '";

// The utterance of an entry "SPEECH OUTPUT: '<words>'<voice>": the quote that
// closes it is the last one followed only by the voice ({…}, or [{…}] for
// a review of the screen), which is quoted too.
std::optional<std::string> Utterance(const std::string& entry) {
  const std::size_t start = entry.find(kSpeech);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t from = start + kSpeech.size();
  for (std::size_t quote = entry.rfind('\''); quote != std::string::npos && quote >= from;
       quote = quote == 0 ? std::string::npos : entry.rfind('\'', quote - 1)) {
    std::size_t rest = entry.find_first_not_of(' ', quote + 1);
    if (rest == std::string::npos || entry[rest] == '{' || entry[rest] == '[' || entry.compare(rest, 6, "voice=") == 0) {
      return entry.substr(from, quote - from);
    }
  }
  return std::nullopt;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '.' || s.back() == '\n')) s.pop_back();
  return s;
}

std::string Joined(const std::vector<std::string>& items, const std::string& between = "; ") {
  std::string all;
  for (const std::string& item : items) all += (all.empty() ? "" : between) + item;
  return all;
}

// The command that starts a program in a PID namespace of its own, with a
// /proc of its own (in a mount namespace of its own), or none, and why.
struct Apart {
  std::vector<std::string> prefix;
  std::string why;
};

const Apart& OwnPidNamespace() {
  static const Apart apart = [] {
    Apart found;
    // Root makes the namespaces as it is (inside a chroot it could not make
    // a user namespace); another user through a user namespace of its own,
    // as the same user in it.
    std::vector<std::vector<std::string>> ways = {{"unshare", "--map-current-user"}};
    if (::geteuid() == 0) ways.insert(ways.begin(), {"unshare"});
    for (std::vector<std::string> way : ways) {
      // When the wrapper goes, Orca goes with it.
      way.insert(way.end(), {"--pid", "--mount-proc", "--kill-child"});
      SpawnRequest probe;
      probe.argv = way;
      probe.argv.push_back("true");
      probe.env = ChangedEnvironment({});
      try {
        const ProgramRun run = RunToEnd(probe, 20s);
        if (ExitedWith(run.status, 0)) return Apart{way, {}};
        std::string said = run.output;
        while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back()))) said.pop_back();
        found.why += (found.why.empty() ? "" : "; ") + Joined(way, " ") + ": " + said;
      } catch (const std::exception& error) {
        found.why = error.what();
        break;
      }
    }
    return found;
  }();
  return apart;
}

}  // namespace

// What Orca's own check (pgrep -u UID -x orca) finds: the processes named
// orca whose effective user is ours.
std::vector<std::string> ScreenReader::OrcasOfThisUser() {
  std::vector<std::string> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ReadFile(entry.path() / "comm") != "orca\n") continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    uid_t real = 0;
    uid_t effective = 0;
    while (std::getline(status, line)) {
      if (std::sscanf(line.c_str(), "Uid: %u %u", &real, &effective) == 2) break;
    }
    if (effective != ::geteuid()) continue;
    std::string command = ReadFile(entry.path() / "cmdline");
    if (!command.empty() && command.back() == '\0') command.pop_back();
    std::replace(command.begin(), command.end(), '\0', ' ');
    found.push_back(pid + ": " + command);
  }
  return found;
}

std::optional<std::string> ScreenReader::WhyItCannotStart() {
  if (!OwnPidNamespace().prefix.empty()) return std::nullopt;
  const std::vector<std::string> others = OrcasOfThisUser();
  if (others.empty()) return std::nullopt;
  return "Orca refuses to start beside another Orca of this user (" + Joined(others) +
         "), and no PID namespace, where it would not see that one, can be made here (" + OwnPidNamespace().why + ")";
}

// A failed start ends what it started: the reader thread must not outlive
// an object that was never made.
ScreenReader::ScreenReader(const std::vector<std::string>& env, const fs::path& dir, bool apart) {
  try {
    Start(env, dir, apart);
  } catch (...) {
    StopAll();
    throw;
  }
}

void ScreenReader::Start(const std::vector<std::string>& env, const fs::path& dir, bool apart) {
  const fs::path home = dir / "screen-reader";
  const fs::path speechdConfig = home / "speechd";
  fs::create_directories(speechdConfig);
  fs::create_directories(home / "orca");
  std::ofstream(speechdConfig / "speechd.conf") << "AudioOutputMethod \"alsa\"\n"
                                                   "AudioALSADevice \"null\"\n";
  const fs::path socket = home / "speechd.sock";
  // Their settings, caches and logs stay in the test's directory; both speak
  // as a Russian pupil's would.
  const std::vector<std::string> own = ChangedEnvironment(
      env, {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(), "XDG_DATA_HOME=" + (home / "data").string(),
            "LC_ALL", "LANG=ru_RU.UTF-8", "SPEECHD_ADDRESS=unix_socket:" + socket.string()});

  // Each in a group of its own, so that a signal reaches it behind the
  // wrapper too.
  SpawnRequest speechd;
  speechd.argv = {"speech-dispatcher", "--run-single", "--communication-method", "unix_socket", "--socket-path",
                  socket.string(),     "--config-dir", speechdConfig.string(),  "--log-dir",
                  home.string(),       "--timeout",    "0"};
  speechd.env = own;
  speechd.dieWithParent = true;
  speechd.ownProcessGroup = true;
  speechd_ = SpawnProcess(speechd);
  if (!XvfbServer::WaitFor([&] { return fs::exists(socket); }, 20s)) {
    throw std::runtime_error("speech-dispatcher did not open its socket");
  }

  terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) {
    throw std::runtime_error("no terminal for Orca's debug output");
  }
  const std::string terminalPath = ::ptsname(terminal_);
  // Raw: the output arrives as Orca writes it. Held open here too, so that
  // the terminal stays whatever Orca does with its end.
  terminalEnd_ = ::open(terminalPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (terminalEnd_ < 0 || ::tcgetattr(terminalEnd_, &mode) != 0) throw std::runtime_error("cannot set up " + terminalPath);
  ::cfmakeraw(&mode);
  ::tcsetattr(terminalEnd_, TCSANOW, &mode);
  reader_ = std::thread([this] { Read(); });

  // What Orca prints (a refusal among it) is kept for the failure below.
  const fs::path printed = home / "orca.out";
  const int output = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (output < 0) throw std::runtime_error("cannot write " + printed.string());
  SpawnRequest orca;
  if (apart) orca.argv = OwnPidNamespace().prefix;
  orca.argv.insert(orca.argv.end(), {"orca", "--user-prefs", (home / "orca").string(), "--debug-file", terminalPath});
  orca.env = own;
  orca.stdoutFd = output;
  orca.stderrFd = output;
  // The namespace's wrapper holds SIGTERM back.
  orca.dieWithParent = true;
  orca.deathSignal = SIGKILL;
  orca.ownProcessGroup = true;
  orca.noCoreFile = true;
  try {
    orca_ = SpawnProcess(orca);
  } catch (...) {
    ::close(output);
    throw;
  }
  ::close(output);
  // Its first words say that it is on; an Orca that finds another one ends.
  if (!WaitSpoken([](const std::string&) { return true; }, 60s)) {
    const bool ended = XvfbServer::WaitForExit(orca_, 0ms).has_value();
    if (ended) orca_ = -1;
    std::string why = ended ? "Orca ended at once" : "Orca said nothing within a minute";
    if (orca.argv.front() != "orca") {
      why += " (started in a PID namespace of its own)";
    } else if (apart) {
      why += " (started as it is: " + OwnPidNamespace().why + ")";
    }
    const std::string said = ReadFile(printed.string());
    why += said.empty() ? "; it printed nothing" : "; it printed:\n" + said;
    const std::vector<std::string> others = OrcasOfThisUser();
    if (!others.empty()) why += "\nOrcas of this user on the machine: " + Joined(others);
    throw std::runtime_error(why);
  }
}

ScreenReader::~ScreenReader() { StopAll(); }

void ScreenReader::StopAll() {
  Stop(orca_);
  Stop(speechd_);
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  if (reader_.joinable()) reader_.join();
  if (terminalEnd_ >= 0) ::close(terminalEnd_);
  if (terminal_ >= 0) ::close(terminal_);
  terminalEnd_ = terminal_ = -1;
}

// The whole group: the namespace's wrapper passes no signal on.
void ScreenReader::Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  if (!XvfbServer::WaitForExit(pid, 10s)) {
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid = -1;
}

void ScreenReader::Read() {
  char buffer[65536];
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (ended_) return;
    }
    pollfd pfd{terminal_, POLLIN, 0};
    // The 100 ms limit brings the loop back to ended_ even when Orca is silent.
    if (::poll(&pfd, 1, 100) <= 0) continue;
    const ssize_t n = ::read(terminal_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return;
    std::lock_guard lock(mutex_);
    // A read may stop in the middle of a line; the rest stays in pending_ until its newline comes.
    pending_.append(buffer, static_cast<std::size_t>(n));
    // An entry is whole once the next one begins.
    for (std::size_t newline; (newline = pending_.find('\n')) != std::string::npos;) {
      std::string line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      // A continuation line loses its 18 spaces and joins the entry after a newline, so Utterance
      // sees a long text whole.
      if (line.compare(0, kIndent, std::string(kIndent, ' ')) == 0 && !entry_.empty()) {
        entry_.append(1, '\n').append(line, kIndent);
        continue;
      }
      // The words are stored only when the next unindented line arrives, so an utterance becomes
      // visible to the waits slightly after it was written.
      if (auto words = Utterance(entry_)) utterances_.push_back(*words);
      // A line without a time leaves entry_ empty, and indented lines after it are then dropped
      // too.
      entry_ = StartsEntry(line) ? line : std::string();
    }
    spoken_.notify_all();
  }
}

std::optional<std::string> ScreenReader::WaitSpoken(const std::function<bool(const std::string&)>& heard,
                                                    std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::optional<std::string> found;
  // The condition is tested before the first sleep, so words already stored but not yet passed
  // over are found at once. `heard` runs with the mutex held and must not call back into this
  // object.
  spoken_.wait_for(lock, timeout, [&] {
    while (heard_ < utterances_.size()) {
      // The cursor moves before the test, so the match is used up as well: after A, B, C a wait
      // for B leaves heard_ at 2, and a later wait for A needs A to be spoken again. A wait that
      // times out has used up everything it looked at.
      const std::string& words = utterances_[heard_++];
      if (heard(words)) {
        found = words;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::optional<std::string> ScreenReader::WaitSpokenContaining(const std::string& words,
                                                              std::chrono::milliseconds timeout) {
  // Empty `words` match whatever is spoken next.
  return WaitSpoken([&](const std::string& said) { return said.find(words) != std::string::npos; }, timeout);
}

std::optional<std::string> ScreenReader::WaitSpokenExactly(const std::string& words,
                                                           std::chrono::milliseconds timeout) {
  // Both sides are trimmed, so it makes no difference whether the caller writes the full stop.
  return WaitSpoken([&](const std::string& said) { return Trimmed(said) == Trimmed(words); }, timeout);
}

std::optional<std::string> ScreenReader::WaitToldExactly(const std::string& words,
                                                         std::chrono::milliseconds timeout) {
  static const std::string kTold = "уведомление";
  bool told = false;  // the utterance before was that word alone
  return WaitSpoken(
      [&](const std::string& said) {
        const std::string heard = Trimmed(said);
        const bool whole = heard == kTold + " " + Trimmed(words) || (told && heard == Trimmed(words));
        told = heard == kTold;
        return whole;
      },
      timeout);
}

bool ScreenReader::Runs() const { return orca_ > 0 && ProcessRuns(orca_); }

std::string ScreenReader::Transcript() const {
  // The reader may be adding to the list at this moment. The cursor is not touched, so utterances
  // that waits have passed over are included and later waits are not affected.
  std::lock_guard lock(mutex_);
  std::string all;
  for (const std::string& words : utterances_) all += words + "\n";
  return all;
}

}  // namespace e2e
