/*
 * Runs the laboratory on an X server, session bus and accessibility probe that belong to one test,
 * and drives and observes it from the test process. Start brings up the server, the bus, the probe
 * and then the program, since each needs those before it; the destructor takes them down in the
 * opposite order. Questions about the controls go to the probe as lines of JSON, through Ask and
 * ReadReply; input goes through xdotool, and windows are read over Xlib. A pid member above zero
 * stands for a child still to be reaped, and is set to -1 once that is done.
 */
#include "tests/e2e/program_session.h"

#include "tests/e2e/process_cleanup.h"
#include "tests/e2e/test_directory.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The probe answers on kReplyFd: its stdout is shared with the bus daemons
// it runs under, which print there too.

// The laboratory and the probe die with this process and never leave a core
// file behind.
SpawnRequest Launch(std::vector<std::string> argv, std::vector<std::string> env) {
  SpawnRequest request;
  request.argv = std::move(argv);
  request.env = std::move(env);
  request.dieWithParent = true;
  request.noCoreFile = true;
  return request;
}

// Fields of /proc/<pid>/stat after the command name: state, ppid …
struct ProcStat {
  pid_t pid = 0;
  std::string comm;
  // Stays '?' if the line breaks off after the name; ProcessRuns then counts the process as
  // running.
  char state = '?';
  pid_t ppid = 0;
};

// Empty when the process has gone or its line has no name in parentheses. A process can end at any
// moment of a scan, so callers take an empty result as "not there", not as an error.
std::optional<ProcStat> ReadStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  const auto open = line.find('(');
  // The last ')' ends the name, since the name may itself hold parentheses and spaces: "12 (a) b)
  // S 1" gives the name "a) b", state S and parent 1.
  const auto close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcStat stat;
  stat.pid = pid;
  stat.comm = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  rest >> stat.state >> stat.ppid;
  return stat;
}

// Direct children only, found by reading the stat line of every process in /proc. Children that
// have ended but are not yet reaped are included, so callers that want live ones must look at the
// state.
std::vector<ProcStat> ChildrenOf(pid_t parent) {
  std::vector<ProcStat> children;
  DIR* proc = ::opendir("/proc");
  if (!proc) return children;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Skips what is not a process: for "self" strtol stops at the first letter, so *end is 's' and
    // not the terminator.
    if (*end != '\0' || pid <= 0) continue;
    if (auto stat = ReadStat(static_cast<pid_t>(pid)); stat && stat->ppid == parent) children.push_back(*stat);
  }
  ::closedir(proc);
  return children;
}

std::string Utf8(const QString& s) { return s.toStdString(); }

// The standard session bus of Debian's session.conf, listening in `dir`.
std::string SessionBusConfig(const fs::path& dir) {
  // With unix:dir the bus picks the socket's name itself, so the address is not known beforehand;
  // StartBus reads it from what the daemon prints.
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=)" + dir.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// Turns one node of a probe reply into a Node. If nothing was found, the other fields keep their
// defaults, so callers must check `found` before they trust them.
Node ToNode(const QJsonObject& o) {
  Node node;
  node.found = o.value("found").toBool();
  if (!node.found) return node;
  node.role = Utf8(o.value("role").toString());
  node.name = Utf8(o.value("name").toString());
  node.description = Utf8(o.value("description").toString());
  node.parent = Utf8(o.value("parent").toString());
  // Tells a control without text from one whose text is empty: a missing or null "text" leaves
  // hasText false, "" makes it true, and `text` is empty in both cases.
  node.hasText = o.value("text").isString();
  node.text = Utf8(o.value("text").toString());
  for (const QJsonValue& s : o.value("states").toArray()) node.states.insert(Utf8(s.toString()));
  const QJsonArray e = o.value("extents").toArray();
  if (e.size() == 4) node.extents = {e[0].toInt(), e[1].toInt(), e[2].toInt(), e[3].toInt()};
  return node;
}

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// The probe takes its timeouts in seconds: 1500 ms becomes 1.5.
double Seconds(std::chrono::milliseconds d) { return static_cast<double>(d.count()) / 1000.0; }

// A property of 32-bit items (Xlib hands them out as longs).
std::vector<unsigned long> CardinalProperty(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // Asks for at most 64 items. An absent property comes back with format 0 and one of another type
  // with no items, so both give an empty vector, the same as an empty property.
  if (XGetWindowProperty(display, window, property, 0, 64, False, type, &actualType, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  return values;
}

}  // namespace

// A child that has ended keeps its entry in /proc as a zombie (state Z) until it is reaped; it
// counts as not running.
bool ProcessRuns(pid_t pid) {
  const std::optional<ProcStat> stat = ReadStat(pid);
  return stat && stat->state != 'Z';
}

// Walks the tree level by level from `root`, which is not in the result itself. Each level scans
// /proc anew, so this is no snapshot: processes that start or change parent meanwhile may be
// missed. An orphan shows up only if its new parent is `root` or below it.
std::map<pid_t, std::string> Descendants(pid_t root) {
  std::map<pid_t, std::string> found;
  std::vector<pid_t> frontier{root};
  while (!frontier.empty()) {
    std::vector<pid_t> next;
    for (const pid_t parent : frontier) {
      for (const ProcStat& child : ChildrenOf(parent)) {
        // A pid already found is not followed again, so the walk ends even if a process changes
        // its parent between two scans.
        if (found.emplace(child.pid, child.comm).second) next.push_back(child.pid);
      }
    }
    frontier = std::move(next);
  }
  return found;
}

// Looks at direct children of this process, which include orphans that came back to it. The kernel
// keeps only the first 15 characters of a command name, so a longer `name` would match nothing.
std::vector<pid_t> RunningChildrenNamed(const std::string& name) {
  std::vector<pid_t> found;
  for (const ProcStat& child : ChildrenOf(::getpid())) {
    if (child.comm == name && child.state != 'Z') found.push_back(child.pid);
  }
  return found;
}

Selector Button(const char* name) { return {{"role", "push button"}, {"name", Q(name)}}; }
Selector Field(const char* name) { return {{"role", "text"}, {"name", Q(name)}}; }
// Arrows of different spinners may share a name, so the spinner's name goes along as the parent to
// tell them apart.
Selector Arrow(const char* spinner, const char* arrow) {
  return {{"role", "push button"}, {"name", Q(arrow)}, {"parent", Q(spinner)}};
}
Selector Picture(const char* name) { return {{"role", "image"}, {"name", Q(name)}}; }
// Chosen by description and not by name, so the selector still fits after the label's name has
// changed.
Selector LabelFor(const char* description) { return {{"role", "label"}, {"description", Q(description)}}; }
Selector Verdict() { return {{"role", "label"}, {"description", Q(names::kVerdict)}}; }

ProgramSession::ProgramSession() : ProgramSession(Options{}) {}

// Starts no process yet; that is left to Start. xvfb_ is built from options_, not from the
// moved-from parameter, so options_ must stay declared before xvfb_ in the class.
ProgramSession::ProgramSession(Options options) : options_(std::move(options)), xvfb_(options_.server) {
  // Orphans of the program (its watchdog, a detached calculator) and of the
  // bus come back to this process, which reaps them, and which ends them
  // all should it be stopped from outside.
  EndDescendantsOnTermination();
  // A probe that has died must fail the test through an error, not end it.
  ::signal(SIGPIPE, SIG_IGN);
  dir_ = NewTestDirectory("session");
}

// The order matters: the probe is asked to quit while its bus still runs, strays get their chance
// to end once bus and server are gone, and the directory goes last because the bus socket and the
// program's runtime files are in it.
ProgramSession::~ProgramSession() {
  StopProgram();
  StopProbe();
  StopBus();
  xvfb_.Stop();
  ReapStrays();
  std::error_code ignored;
  // The form with an error code, since an exception thrown from a destructor would end the test
  // program.
  fs::remove_all(dir_, ignored);
}

void ProgramSession::Start() {
  if (options_.xvfb) {
    xvfb_.Start();
    // Done before `prepare`, so a display state recorded there already includes the added mode and
    // can be compared with the state after the program's end.
    if (options_.labMode && !xvfb_.AddMode(kMode1024x768)) throw std::runtime_error("cannot add 1024x768");
    if (options_.prepare) options_.prepare(xvfb_);
  }
  // Must come before the environment is put together: it starts the bus and so fills in bus_.
  StartProbe();

  // An entry with "=" sets a variable, a bare name takes it away. AT_SPI_BUS_ADDRESS is removed so
  // that the address of the user's own accessibility bus does not reach the program.
  std::vector<std::string> changes{
      "DBUS_SESSION_BUS_ADDRESS=" + bus_,
      "AT_SPI_BUS_ADDRESS",
      "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
      "QT_QPA_PLATFORM=xcb",
      "XDG_RUNTIME_DIR=" + dir_.string(),
      // What the program makes in TMPDIR (Qt's runtime directory, where
      // XDG_RUNTIME_DIR is taken away) goes with the session.
      "TMPDIR=" + dir_.string(),
      "LC_ALL=C.UTF-8",
  };
  // Placed in front, so that a DISPLAY given in options_.env comes later and overrides the
  // removal.
  if (!options_.xvfb) changes.insert(changes.begin(), "DISPLAY");
  // The test's own changes come last and win over the defaults above; a bare "XDG_RUNTIME_DIR",
  // for instance, takes away the one just set.
  changes.insert(changes.end(), options_.env.begin(), options_.env.end());
  programEnv_ = xvfb_.Environment(changes);
  // Runs once the environment is complete. Relaunch does not call it again.
  if (options_.beforeProgram) options_.beforeProgram(programEnv_);
  LaunchProgram();
}

// Starts the program again on the same server, bus, probe and environment. The end of the previous
// run must first have been collected with WaitForExit, which clears programPid_.
void ProgramSession::Relaunch() {
  if (programPid_ > 0) throw std::runtime_error("the program still runs");
  LaunchProgram();
}

// Returns once the program is on the accessibility bus and, with a server of the session's own,
// its window is on the screen. programPid_ is the process spawned here, which may be a launcher
// such as `timeout`; windowPid_ is the process the probe reports.
void ProgramSession::LaunchProgram() {
  std::vector<std::string> argv = options_.launcher;
  argv.emplace_back(PENDULUM_LAB);
  programPid_ = SpawnProcess(Launch(std::move(argv), programEnv_));

  // A program that has just ended may still be listed for a moment.
  const auto deadline = Clock::now() + 30s;
  for (;;) {
    windowPid_ = Ask({{"cmd", "app"}, {"timeout", 30}}).value("pid").toInt();
    // The two pids are equal without a launcher or with one that execs the program; with one that
    // forks, the laboratory is a descendant of it. Any other pid is taken for a leftover of an
    // earlier run, and the probe is asked again until the deadline.
    if (windowPid_ == programPid_ || Descendants(programPid_).count(windowPid_) > 0) break;
    if (Clock::now() >= deadline) throw std::runtime_error("another pendulum-lab is on the bus");
    std::this_thread::sleep_for(100ms);
  }
  if (options_.xvfb && !XvfbServer::WaitFor([&] { return ProgramWindow().has_value(); }, 20s)) {
    throw std::runtime_error("the window never appeared on the screen");
  }
}

// Runs a second laboratory to its end against the same display and bus, with `changes` on top of
// the first one's environment. The session's own pids stay as they are, so WaitForExit still
// refers to the first.
ProgramRun ProgramSession::RunAnother(const std::vector<std::string>& changes,
                                      std::chrono::milliseconds timeout) const {
  return RunProgram(ChangedEnvironment(programEnv_, changes), timeout);
}

ProgramRun RunProgram(std::vector<std::string> env, std::chrono::milliseconds timeout) {
  return RunToEnd(Launch({PENDULUM_LAB}, std::move(env)), timeout);
}

// Starts the bus and then the probe on it, and returns when the probe has said it is ready.
void ProgramSession::StartProbe() {
  // The settings the bus's daemons keep stay the session's: the accessibility
  // bus writes "toolkit-accessibility" once a screen reader turns it on,
  // which in the user's own settings would turn it on for every later test.
  std::vector<std::string> changes{"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS",
                                   "XDG_RUNTIME_DIR=" + dir_.string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                                   "PYTHONDONTWRITEBYTECODE=1"};
  if (!options_.xvfb) {
    // The accessibility daemons see the program's display, or none.
    changes.emplace_back("DISPLAY");
    // Hands on just the display variables. rfind(…, 0) == 0 tests for a prefix, so "DISPLAY" does
    // not match "WAYLAND_DISPLAY=…" and both need their own test. Being added after the bare
    // "DISPLAY", these entries override it.
    for (const std::string& change : options_.env) {
      if (change.rfind("DISPLAY", 0) == 0 || change.rfind("WAYLAND_DISPLAY", 0) == 0) changes.push_back(change);
    }
  }
  const std::vector<std::string> env = xvfb_.Environment(changes);
  StartBus(env);
  int toProbe[2];
  int fromProbe[2];
  // O_CLOEXEC keeps these ends out of other children; a stray copy of a write end would hide the
  // end of file that tells a reader its peer has gone.
  if (::pipe2(toProbe, O_CLOEXEC) != 0 || ::pipe2(fromProbe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  SpawnRequest launch = Launch({PENDULUM_E2E_PYTHON, PENDULUM_ATSPI_PROBE, std::to_string(kReplyFd)},
                               ChangedEnvironment(env, {"DBUS_SESSION_BUS_ADDRESS=" + bus_}));
  launch.stdinFd = toProbe[0];
  // Whatever is printed to stdout goes to the test's log and cannot get between the replies.
  launch.stdoutFd = STDERR_FILENO;
  launch.replyFd = fromProbe[1];
  probePid_ = SpawnProcess(std::move(launch));
  ::close(toProbe[0]);
  ::close(fromProbe[1]);
  // These are the ends kept by the session. The probe's ends are closed above, so if the probe
  // dies ReadReply can see the end of file instead of waiting for its timeout.
  probeIn_ = toProbe[1];
  probeOut_ = fromProbe[0];
  // The probe's first line comes without a request. It has to be taken here, or each later Ask
  // would read the reply to the one before it.
  const QJsonObject ready = ReadReply(30s);
  if (!ready.value("ready").toBool()) throw std::runtime_error("the probe did not start");
}

// The session bus, a child of this process like every server of the
// session, so that it goes with it; the accessibility daemons it starts end
// with it. Its socket is in the session's directory: the standard session
// bus puts it in /tmp, where it would stay should the bus be killed.
void ProgramSession::StartBus(const std::vector<std::string>& env) {
  const fs::path config = dir_ / "session-bus.conf";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the daemon reads it.
  std::ofstream(config) << SessionBusConfig(dir_);
  int address[2];
  if (::pipe2(address, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // --nofork keeps the daemon in the process spawned here, so busPid_ is the daemon itself and can
  // be ended and reaped.
  SpawnRequest bus = Launch({PENDULUM_DBUS_DAEMON, "--config-file=" + config.string(), "--nofork",
                             "--print-address=" + std::to_string(kReplyFd)},
                            env);
  bus.stdoutFd = STDERR_FILENO;
  bus.replyFd = address[1];
  try {
    busPid_ = SpawnProcess(std::move(bus));
  } catch (...) {
    ::close(address[0]);
    ::close(address[1]);
    throw;
  }
  ::close(address[1]);
  std::string line;
  // The address is read byte by byte up to its newline; the short poll lets the deadline be
  // checked even if the daemon prints nothing.
  const auto deadline = Clock::now() + 20s;
  char c = 0;
  while (Clock::now() < deadline) {
    pollfd pfd{address[0], POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) continue;
    if (::read(address[0], &c, 1) != 1 || c == '\n') break;
    line.push_back(c);
  }
  ::close(address[0]);
  // `c` holds the last byte read, so an address cut off by the daemon's end or by the deadline is
  // refused as well as an empty one.
  if (c != '\n' || line.empty()) throw std::runtime_error("the session bus did not start");
  bus_ = line;
}

void ProgramSession::StopBus() {
  if (busPid_ <= 0) return;
  XvfbServer::EndChild(busPid_, 5s);
  busPid_ = -1;
}

// Asks first, with a quit request and then a closed input, and kills the probe if it is still
// there after 10 s. Does nothing if no probe was started.
void ProgramSession::StopProbe() {
  if (probePid_ <= 0) return;
  if (probeIn_ >= 0) {
    const std::string quit = "{\"cmd\": \"quit\"}\n";
    // The result does not matter: if the probe has died, the write fails without a signal, as
    // SIGPIPE is ignored, and the wait below reaps it.
    [[maybe_unused]] const ssize_t n = ::write(probeIn_, quit.data(), quit.size());
    ::close(probeIn_);
    probeIn_ = -1;
  }
  if (!XvfbServer::WaitForExit(probePid_, 10s)) {
    ::kill(probePid_, SIGKILL);
    XvfbServer::WaitForExit(probePid_, 5s);
  }
  probePid_ = -1;
  if (probeOut_ >= 0) ::close(probeOut_);
  probeOut_ = -1;
}

// Kills without asking, for a program the test has not seen end. With a launcher this reaches the
// launcher's process; what ran below it is left to ReapStrays.
void ProgramSession::StopProgram() {
  if (programPid_ <= 0) return;
  ::kill(programPid_, SIGKILL);
  XvfbServer::WaitForExit(programPid_, 10s);
  programPid_ = -1;
}

// What is left of the session (the watchdog, the accessibility bus and its
// registry, a detached calculator) ends on its own once the bus and the
// server are gone; anything still there is ended by its id.
void ProgramSession::ReapStrays() {
  // Counts every child of the test process, not just those of this session: a child the test
  // spawned itself, or one of a second session, is waited for and ended too. Direct children are
  // enough to look at, because orphans further down come to this process as their subreaper.
  const pid_t self = ::getpid();
  const auto reapAll = [&] {
    // Reaped before the count, since ended children stay listed until then.
    ReapEndedChildren();
    return ChildrenOf(self).empty();
  };
  if (!XvfbServer::WaitFor(reapAll, 5s)) EndDescendants();
}

// Gives the raw wait status, and gives it once: the pid is cleared with it, so a further call
// returns empty, just as a timeout does.
std::optional<int> ProgramSession::WaitForExit(std::chrono::milliseconds timeout) {
  if (programPid_ <= 0) return std::nullopt;
  const std::optional<int> status = XvfbServer::WaitForExit(programPid_, timeout);
  if (status) programPid_ = -1;
  return status;
}

// Looks at direct children of programPid_, so under a launcher that stays as the laboratory's
// parent it finds nothing.
std::optional<pid_t> ProgramSession::WatchdogPid() const {
  if (programPid_ <= 0) return std::nullopt;
  for (const ProcStat& child : ChildrenOf(programPid_)) {
    if (child.comm == "pendulum-watch") return child.pid;
  }
  return std::nullopt;
}

long ProgramSession::ResidentKb() const {
  std::ifstream status("/proc/" + std::to_string(programPid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // From "VmRSS:   1234 kB" stol skips the blanks and stops at the unit, giving 1234. A process
    // that has gone or is a zombie has no such line, and the result is -1.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

bool ProgramSession::ScreenIs(int width, int height) const {
  const auto screen = xvfb_.Screen();
  return screen && screen->width == width && screen->height == height;
}

// Returns the next line from the probe as a JSON object. Throws if the line is no object, if the
// probe has gone, or if `timeout` passes.
QJsonObject ProgramSession::ReadReply(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // One read may bring part of a line or several lines. What follows the newline stays in
    // probeBuffer_ for the next call, so the buffer is searched before anything is read.
    if (const auto newline = probeBuffer_.find('\n'); newline != std::string::npos) {
      const std::string line = probeBuffer_.substr(0, newline);
      probeBuffer_.erase(0, newline + 1);
      QJsonParseError error{};
      const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
      if (!doc.isObject()) throw std::runtime_error("the probe said: " + line);
      return doc.object();
    }
    // Worked out anew on each round, so a reply that trickles in does not extend the deadline. A
    // poll that times out comes back here and throws.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) throw std::runtime_error("the probe did not answer in time");
    pollfd pfd{probeOut_, POLLIN, 0};
    const int polled = ::poll(&pfd, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;
    char buffer[65536];
    const ssize_t n = ::read(probeOut_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the probe has gone");
    probeBuffer_.append(buffer, static_cast<std::size_t>(n));
  }
}

// One request, one reply: they are matched by their order alone, so a request must not be sent
// before the previous reply has been read.
QJsonObject ProgramSession::Ask(const QJsonObject& request, std::chrono::milliseconds timeout) {
  // Compact JSON holds no raw newline, even for text with line breaks, which are escaped; the
  // newline added here is therefore the one that ends the request.
  const std::string line = QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString() + "\n";
  // A pipe may take just part of a long line, so the rest is written in further rounds.
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(probeIn_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the probe has gone");
    done += static_cast<std::size_t>(n);
  }
  const QJsonObject reply = ReadReply(timeout);
  if (!reply.value("ok").toBool()) {
    throw std::runtime_error("probe: " + Utf8(reply.value("error").toString()) + " for " + line);
  }
  return reply.value("result").toObject();
}

// Looks once and does not wait; a missing control gives a Node with `found` false and no
// exception.
Node ProgramSession::Find(const Selector& selector) { return ToNode(Ask({{"cmd", "find"}, {"sel", selector}})); }

std::vector<Node> ProgramSession::FindAll(const Selector& selector) {
  std::vector<Node> nodes;
  for (const QJsonValue& n : Ask({{"cmd", "find_all"}, {"sel", selector}}).value("nodes").toArray()) {
    nodes.push_back(ToNode(n.toObject()));
  }
  return nodes;
}

// A missing control throws, whereas a control without text gives an empty string.
std::string ProgramSession::TextOf(const Selector& selector) {
  const Node node = Find(selector);
  if (!node.found) throw std::runtime_error("no such control: " + QJsonDocument(selector).toJson().toStdString());
  return node.text;
}

// The probe does the waiting and answers whether the condition was met. Ask gets 30 s more than
// the probe, so that an unmet condition comes back as false and not as an exception: for 5 s the
// probe is told 5.0 and the reply may take 35 s.
bool ProgramSession::Wait(const Selector& selector, const QJsonObject& until, std::chrono::milliseconds timeout) {
  const QJsonObject result =
      Ask({{"cmd", "wait"}, {"sel", selector}, {"until", until}, {"timeout", Seconds(timeout)}}, timeout + 30s);
  return result.value("met").toBool();
}

bool ProgramSession::WaitText(const Selector& selector, const std::string& text, std::chrono::milliseconds timeout) {
  return Wait(selector, {{"text", QString::fromStdString(text)}}, timeout);
}

bool ProgramSession::WaitTextNot(const Selector& selector, const std::string& text,
                                 std::chrono::milliseconds timeout) {
  return Wait(selector, {{"text_not", QString::fromStdString(text)}}, timeout);
}

bool ProgramSession::WaitName(const Selector& selector, const std::string& name, std::chrono::milliseconds timeout) {
  return Wait(selector, {{"name", QString::fromStdString(name)}}, timeout);
}

bool ProgramSession::WaitState(const Selector& selector, const std::string& state, bool is,
                               std::chrono::milliseconds timeout) {
  return Wait(selector, {{"state", QString::fromStdString(state)}, {"is", is}}, timeout);
}

bool ProgramSession::WaitPresent(const Selector& selector, bool present, std::chrono::milliseconds timeout) {
  return Wait(selector, {{"present", present}}, timeout);
}

bool ProgramSession::WaitExtents(const Selector& selector, const Extents& e, std::chrono::milliseconds timeout) {
  // The same order in which ToNode reads extents: x, y, width, height.
  return Wait(selector, {{"extents", QJsonArray{e.x, e.y, e.width, e.height}}}, timeout);
}

// For commands that must succeed: a non-zero exit throws with the command and its output. Where
// failure is an expected outcome, a test calls the server's Run instead.
CommandResult ProgramSession::Tool(const std::vector<std::string>& argv) const {
  CommandResult result = xvfb_.Run(argv);
  if (result.exitCode != 0) {
    std::string command;
    for (const std::string& a : argv) command += a + " ";
    throw std::runtime_error(command + "failed: " + result.output);
  }
  return result;
}

// Clicks the middle of the control, x 100 and width 51 giving 125. The pointer really moves there,
// so the click goes to whatever window lies on top at that point.
void ProgramSession::Click(const Selector& selector, int button, int times) {
  const Node node = Find(selector);
  if (!node.found) throw std::runtime_error("nothing to click: " + QJsonDocument(selector).toJson().toStdString());
  const Extents& e = node.extents;
  Tool({"xdotool", "mousemove", std::to_string(e.x + e.width / 2), std::to_string(e.y + e.height / 2), "click",
        "--repeat", std::to_string(times), "--delay", "30", std::to_string(button)});
}

// The "--" ends xdotool's options, so that text such as "-5" is typed and not read as one.
void ProgramSession::Type(const std::string& text) { Tool({"xdotool", "type", "--delay", "30", "--", text}); }

// Each element is one stroke; a combination is a single element, such as "ctrl+a".
void ProgramSession::Key(const std::vector<std::string>& keys, int repeat) {
  std::vector<std::string> argv{"xdotool", "key", "--delay", "10", "--repeat", std::to_string(repeat)};
  argv.insert(argv.end(), keys.begin(), keys.end());
  Tool(argv);
}

void ProgramSession::BindKeysym(const std::string& keysym) {
  // "keycode 93 =" lists a keycode that carries nothing.
  std::stringstream lines(Tool({"xmodmap", "-pke"}).output);
  std::string line;
  while (std::getline(lines, line)) {
    std::stringstream words(line);
    std::string keyword;
    std::string code;
    std::string equals;
    std::string first;
    // A keycode is free if nothing follows the "=": "keycode 38 = a A" fills `first` and is passed
    // over. Once bound, a keycode is no longer free, so another call takes a different one.
    if (words >> keyword >> code >> equals && keyword == "keycode" && equals == "=" && !(words >> first)) {
      Tool({"xmodmap", "-e", "keycode " + code + " = " + keysym});
      return;
    }
  }
  throw std::runtime_error("no free keycode for " + keysym);
}

// The text travels in a file and the path as $0, so no quoting for the shell is needed. The
// redirections keep the xclip that stays behind from holding on to the output of this command.
void ProgramSession::SetClipboard(const std::string& text) {
  const fs::path file = dir_ / "clipboard.txt";
  std::ofstream(file) << text;
  // xclip forks a child that owns the selection; it ends with the server.
  Tool({"sh", "-c", "xclip -selection clipboard -i \"$0\" >/dev/null 2>&1 </dev/null", file.string()});
}

// The viewable windows of the laboratory, topmost first, read over a connection opened for this
// call. Empty if no program runs or the display cannot be opened.
std::vector<WindowGeometry> ProgramSession::ProgramWindows() const {
  std::vector<WindowGeometry> windows;
  if (programPid_ <= 0 || xvfb_.display().empty()) return windows;
  Display* display = XOpenDisplay(xvfb_.display().c_str());
  if (!display) return windows;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  const Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom normalAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
  const Atom frameAtom = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  const Window rootWindow = DefaultRootWindow(display);
  // Top of the stack first; under a window manager a client sits inside its
  // frame, a level or two below the root.
  const std::function<void(Window, int)> visit = [&](Window under, int depth) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count)) return;
    // XQueryTree lists children from the bottom of the stack to the top, hence backwards; the test
    // before the decrement also ends the loop correctly for an unsigned 0.
    for (unsigned i = count; i-- > 0;) {
      const Window w = children[i];
      XWindowAttributes attributes{};
      if (!XGetWindowAttributes(display, w, &attributes) || attributes.map_state != IsViewable) continue;
      const auto pid = CardinalProperty(display, w, pidAtom, XA_CARDINAL);
      if (pid.empty()) {
        // A window without a pid may be a window manager's frame, so its children are looked at
        // too, down to four levels below the root.
        if (depth < 3) visit(w, depth + 1);
        continue;
      }
      // Compared with windowPid_ and not programPid_, which may be a launcher's.
      if (static_cast<pid_t>(pid.front()) != windowPid_) continue;
      const auto types = CardinalProperty(display, w, typeAtom, XA_ATOM);
      WindowGeometry g{w, attributes.x, attributes.y, attributes.width, attributes.height,
                       attributes.override_redirect != False,
                       std::find(types.begin(), types.end(), normalAtom) != types.end()};
      Window child = 0;
      // The attributes give the position within the parent, which under a window manager is the
      // frame; this replaces it with the position on the screen.
      XTranslateCoordinates(display, w, rootWindow, 0, 0, &g.x, &g.y, &child);
      // Left, right, top and bottom, as the property has them. Without a window manager to set it,
      // `frame` keeps its defaults.
      if (const auto frame = CardinalProperty(display, w, frameAtom, XA_CARDINAL); frame.size() == 4) {
        g.frame = {static_cast<int>(frame[0]), static_cast<int>(frame[1]), static_cast<int>(frame[2]),
                   static_cast<int>(frame[3])};
      }
      windows.push_back(g);
    }
    if (children) XFree(children);
  };
  visit(rootWindow, 0);
  XCloseDisplay(display);
  return windows;
}

// The topmost normal window; menus and other popups are passed over because they are
// override-redirect.
std::optional<WindowGeometry> ProgramSession::ProgramWindow() const {
  for (const WindowGeometry& w : ProgramWindows()) {
    if (w.normal && !w.overrideRedirect) return w;
  }
  return std::nullopt;
}

std::optional<WindowGeometry> ProgramSession::PopupWindow() const {
  for (const WindowGeometry& w : ProgramWindows()) {
    if (w.overrideRedirect) return w;
  }
  return std::nullopt;
}

// Asks the window to close as a window manager does for its close button, so the program handles
// it itself, unlike `xdotool windowclose`, which destroys the window. True means the request was
// sent, not that the program has closed.
bool ProgramSession::SendDeleteWindow() const {
  const std::optional<WindowGeometry> window = ProgramWindow();
  if (!window) return false;
  Display* display = XOpenDisplay(xvfb_.display().c_str());
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window->id;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the X server delivers the event to the client that created the
  // window.
  const bool sent = XSendEvent(display, window->id, False, NoEventMask, &event) != 0;
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

}  // namespace e2e
