/*
 * Launches a private X server as a child process and lets a test drive it through command-line
 * programs and short Xlib connections. Start spawns the server and learns its display number from
 * a pipe; that number then becomes the DISPLAY of each program run against it. RandR is read and
 * changed by running xrandr and parsing its text, so no output or mode is cached here. Start must
 * have succeeded before the other calls mean anything, and Stop, which the destructor also runs,
 * ends the child and removes its directory.
 */
#include "tests/e2e/xvfb_server.h"

#include "tests/e2e/spawn.h"
#include "tests/e2e/test_directory.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// One server per test, so no input devices, no GPUs and no VT of its own;
// the modes a classroom has, and room for two outputs side by side.
constexpr const char* kXorgDummyConfig = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "AutoBindGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5-1000
  VertRefresh 5-200
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x1024" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
  Modeline "1024x768" 65.00 1024 1048 1184 1344 768 771 777 806 -hsync -vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2048
  EndSubSection
EndSection
)";

std::string FormatFixed(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

// The timings are the pixel clock in MHz, four horizontal and four vertical numbers, then the sync
// polarities. 63.50 MHz over 1328 × 798 gives 59.92 Hz, so xrandr shows that rate beside a name
// ending in 60.00.
const ModeLine kMode1024x768{
    "1024x768_60.00",
    {"63.50", "1024", "1072", "1176", "1328", "768", "771", "775", "798", "-hsync", "+vsync"}};

// The blanking is the same for every size: 304 pixels a line and 30 lines a frame. For 800 × 600
// at 60 Hz the totals are 1104 × 630, the clock is 41.7312 MHz, written "41.73", and the name is
// "800x600_60.00". The totals are multiplied as ints, so their product must stay below 2^31.
ModeLine MakeModeLine(int width, int height, double refreshHz) {
  const int hSyncStart = width + 48;
  const int hSyncEnd = width + 152;
  const int hTotal = width + 304;
  const int vSyncStart = height + 3;
  const int vSyncEnd = height + 7;
  const int vTotal = height + 30;
  const double clockMHz = hTotal * vTotal * refreshHz / 1e6;
  return ModeLine{std::to_string(width) + "x" + std::to_string(height) + "_" + FormatFixed(refreshHz),
                  {FormatFixed(clockMHz), std::to_string(width), std::to_string(hSyncStart),
                   std::to_string(hSyncEnd), std::to_string(hTotal), std::to_string(height),
                   std::to_string(vSyncStart), std::to_string(vSyncEnd), std::to_string(vTotal),
                   "-hsync", "+vsync"}};
}

XvfbServer::XvfbServer() : XvfbServer(Options{}) {}

XvfbServer::XvfbServer(Options options) : options_(options) {}

XvfbServer::~XvfbServer() { Stop(); }

// Only the effective user is checked here; an Xorg that is not installed shows up later, as a
// failure of Start.
std::optional<std::string> XvfbServer::XorgDummyUnavailable() {
  if (::geteuid() != 0) return "starting Xorg with the dummy driver needs root";
  return std::nullopt;
}

void XvfbServer::Start() {
  if (running()) return;
  // The log and Xorg's configuration; the server adds a backup of the log.
  dir_ = NewTestDirectory("x-server");
  const std::string logPath = (dir_ / "server.log").string();
  const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (logFd < 0) throw std::runtime_error("cannot create the X server's log");

  int ready[2];
  // The server writes its display number into this pipe. Both ends are close-on-exec, so that
  // other children do not inherit them and hold the pipe open.
  if (::pipe2(ready, O_CLOEXEC) != 0) {
    ::close(logFd);
    throw std::runtime_error("pipe failed");
  }
  SpawnRequest request;
  if (options_.backend == Backend::kXvfb) {
    const std::string screen = std::to_string(options_.width) + "x" + std::to_string(options_.height) +
                               "x" + std::to_string(options_.depth);
    // Each xrandr run is a connection of its own. Without -noreset the server would reset when the
    // last client leaves, and lose the modes added so far.
    request.argv = {"Xvfb",    "-displayfd", std::to_string(ready[1]), "-screen", "0", screen,
                    "-noreset", "-nolisten", "tcp"};
  } else {
    const std::filesystem::path config = dir_ / "xorg.conf";
    // The temporary stream is closed at the end of this statement, so the configuration is
    // complete on disk before Xorg starts.
    std::ofstream(config) << kXorgDummyConfig;
    // An empty configuration directory: nothing installed on the machine
    // (input classes, drivers' snippets) reaches the test's server.
    const std::filesystem::path snippets = dir_ / "xorg.conf.d";
    std::filesystem::create_directory(snippets);
    request.argv = {"Xorg",       "-config",      config.string(), "-configdir", snippets.string(),
                    "-noreset",   "-nolisten",    "tcp",           "-logfile",   logPath,
                    "-sharevts",  "-novtswitch",  "-displayfd",    std::to_string(ready[1])};
  }
  request.argv.insert(request.argv.end(), options_.extraArguments.begin(), options_.extraArguments.end());
  for (char** var = environ; *var; ++var) request.env.emplace_back(*var);
  request.stdoutFd = logFd;
  request.stderrFd = logFd;
  // The write end has to stay open in the server, under the same number that -displayfd names.
  request.keepFd = ready[1];
  // A test process that is killed never reaches Stop. The price is that the thread calling Start
  // must live as long as the server is needed.
  request.dieWithParent = true;
  // If the spawn throws, pid_ is still -1: running() stays false and Stop has only the directory
  // to remove.
  try {
    pid_ = SpawnProcess(request);
  } catch (...) {
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(logFd);
    throw;
  }
  ::close(ready[1]);
  ::close(logFd);

  // The server writes its display number once it accepts connections.
  std::string number;
  const auto deadline = Clock::now() + options_.startTimeout;
  bool done = false;
  // The parent has closed its write end, so a server that dies early makes read return 0 and ends
  // the wait at once, not at the deadline. An interrupted call goes round again with the time left
  // worked out anew, so signals cannot stretch the timeout.
  while (!done) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd pfd{ready[0], POLLIN, 0};
    const int polled = ::poll(&pfd, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    char c = 0;
    const ssize_t n = ::read(ready[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The newline marks the number as whole: "12" and a newline take three passes and give ":12".
    // Digits without a newline count as a failed start.
    if (c == '\n') {
      done = true;
    } else {
      number.push_back(c);
    }
  }
  ::close(ready[0]);
  if (!done || number.empty()) {
    // Read before Stop, which deletes the directory the log is in.
    const std::string log = ReadFile(logPath);
    Stop();
    throw std::runtime_error(std::string(options_.backend == Backend::kXvfb ? "Xvfb" : "Xorg") +
                             " did not start:\n" + log);
  }
  display_ = ":" + number;
  displayNumber_ = std::stoi(number);
  WatchXDisplay(pid_, displayNumber_);
}

void XvfbServer::Stop() {
  if (pid_ > 0) {
    // A server ended by SIGKILL cannot remove its own lock file and socket, so that is done for
    // it, once it has been reaped. The number is still -1 if the server never reported one.
    if (!EndChild(pid_, 5s) && displayNumber_ >= 0) ClearDeadXServer(pid_, displayNumber_);
    pid_ = -1;
  }
  display_.clear();
  displayNumber_ = -1;
  if (!dir_.empty()) {
    // The destructor comes through here, so a failed removal must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
}

std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** var = environ; *var; ++var) env.emplace_back(*var);
  return ChangedEnvironment(std::move(env), changes);
}

// Old entries are erased before the new one is added, so a name appears once and the last change
// to it wins. The comparison includes the "=", so changing DISPLAY leaves a variable such as
// DISPLAY_X alone. Only the first "=" splits a change; the value may hold more.
std::vector<std::string> ChangedEnvironment(std::vector<std::string> env, const std::vector<std::string>& changes) {
  for (const std::string& change : changes) {
    const std::string name = change.substr(0, change.find('='));
    std::erase_if(env, [&](const std::string& var) { return var.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  return env;
}

std::vector<std::string> XvfbServer::Environment(const std::vector<std::string>& changes) const {
  // DISPLAY goes first so that the caller's changes can still replace or remove it.
  std::vector<std::string> all{"DISPLAY=" + display_};
  all.insert(all.end(), changes.begin(), changes.end());
  return ChangedEnvironment(all);
}

CommandResult XvfbServer::Run(const std::vector<std::string>& argv,
                              const std::vector<std::string>& changes) const {
  SpawnRequest request;
  request.argv = argv;
  request.env = Environment(changes);
  const ProgramRun run = RunToEnd(std::move(request), 60s);
  CommandResult result;
  result.output = run.output;
  // A program that a signal ended, or that left no status, keeps the exit code -1, so a comparison
  // with 0 treats it as failed.
  if (run.status && WIFEXITED(*run.status)) result.exitCode = WEXITSTATUS(*run.status);
  return result;
}

// The pid is not recorded here and Stop does not end the program; the caller must pass it to
// WaitForExit or EndChild.
pid_t XvfbServer::Spawn(const std::vector<std::string>& argv,
                        const std::vector<std::string>& changes) const {
  SpawnRequest request;
  request.argv = argv;
  request.env = Environment(changes);
  return SpawnProcess(request);
}

std::optional<ScreenGeometry> XvfbServer::Screen() const {
  if (display_.empty()) return std::nullopt;
  Display* display = XOpenDisplay(display_.c_str());
  if (!display) return std::nullopt;
  const int screen = DefaultScreen(display);
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  std::optional<ScreenGeometry> geometry;
  // The size is asked of the root window, but the millimetres are what Xlib stored when it
  // connected; the new connection makes them current.
  if (XGetGeometry(display, RootWindow(display, screen), &root, &x, &y, &width, &height, &border,
                   &depth)) {
    geometry = ScreenGeometry{static_cast<int>(width), static_cast<int>(height),
                              DisplayWidthMM(display, screen), DisplayHeightMM(display, screen)};
  }
  XCloseDisplay(display);
  return geometry;
}

std::string XvfbServer::OutputName() const {
  std::stringstream lines(Run({"xrandr", "--query"}).output);
  std::string line;
  while (std::getline(lines, line)) {
    std::stringstream words(line);
    std::string name;
    std::string state;
    // The whole word is compared, so "disconnected" does not match, nor does the "Screen 0:" line
    // or a mode's line.
    if (words >> name >> state && state == "connected") return name;
  }
  return {};
}

std::string XvfbServer::CurrentModeName() const {
  std::stringstream lines(Run({"xrandr", "--query"}).output);
  std::string line;
  bool inOutput = false;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      // The leading space keeps "disconnected" out. A connected output that shows nothing has no
      // starred mode, so the search goes on to the next one.
      inOutput = line.find(" connected") != std::string::npos;
      continue;
    }
    // "   1024x768_60.00  59.92*+"
    if (inOutput && line.find('*') != std::string::npos) {
      std::stringstream words(line);
      std::string name;
      words >> name;
      return name;
    }
  }
  return {};
}

bool XvfbServer::AddMode(const ModeLine& mode) const {
  const std::string output = OutputName();
  // The name is also empty if xrandr itself failed.
  if (output.empty()) return false;
  std::vector<std::string> newMode{"xrandr", "--newmode", mode.name};
  newMode.insert(newMode.end(), mode.timings.begin(), mode.timings.end());
  // A mode already known to the server is fine; --addmode then decides.
  Run(newMode);
  return Run({"xrandr", "--addmode", output, mode.name}).exitCode == 0;
}

void XvfbServer::Xrandr(const std::vector<std::string>& arguments) const {
  std::vector<std::string> argv{"xrandr"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const CommandResult result = Run(argv);
  if (result.exitCode != 0) {
    std::string command;
    for (const std::string& a : argv) command += a + " ";
    throw std::runtime_error(command + "failed: " + result.output);
  }
}

std::map<std::string, std::string> XvfbServer::LitOutputs() const {
  std::map<std::string, std::string> lit;
  std::stringstream lines(Run({"xrandr", "--query"}).output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == ' ') continue;
    // "DUMMY0 connected primary 1024x768+0+0 (normal …) 0mm x 0mm"
    std::stringstream words(line);
    std::string name;
    std::string word;
    words >> name;
    // The bracketed list after the geometry ends the search. The "Screen 0:" line adds nothing, as
    // its sizes are written with separate words and no "+".
    while (words >> word && word[0] != '(') {
      if (word.find('x') != std::string::npos && word.find('+') != std::string::npos) lit[name] = word;
    }
  }
  return lit;
}

void XvfbServer::ConnectDummyOutput(const std::string& output, const std::string& mode) const {
  Xrandr({"--addmode", output, mode});
  Xrandr({"--output", output, "--mode", mode, "--right-of", "DUMMY0"});
  // The text is dropped; the query is run for its effect on the server's list of modes.
  Xrandr({"--query"});
}

std::string XvfbServer::RandrState() const {
  const CommandResult verbose = Run({"xrandr", "--verbose"});
  // A failure becomes part of the text instead of an exception, so it shows up when states are
  // compared.
  if (verbose.exitCode != 0) return "xrandr failed: " + verbose.output;
  // Written into one stream: a chain of string temporaries here makes GCC 16
  // see a free of the stack (-Wfree-nonheap-object) in the inlined code.
  std::ostringstream state;
  if (const auto screen = Screen()) state << "screen " << screen->widthMm << "mm x " << screen->heightMm << "mm\n";
  std::stringstream lines(verbose.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("Timestamp:") != std::string::npos) continue;
    state << line << '\n';
  }
  return state.str();
}

std::string XvfbServer::StateDifferences(const std::string& before, const std::string& after) {
  const auto lines = [](const std::string& text) {
    std::vector<std::string> all;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) all.push_back(line);
    return all;
  };
  const std::vector<std::string> a = lines(before);
  const std::vector<std::string> b = lines(after);
  std::string differences;
  // Both list the same outputs and modes in the same order; a line that
  // moved shows as two differences, which is enough to read.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // Lines are paired by position, and the shorter text is filled up with "(none)". An empty
    // result means the two texts have the same lines.
    const std::string was = i < a.size() ? a[i] : "(none)";
    const std::string is = i < b.size() ? b[i] : "(none)";
    if (was != is) differences += "line " + std::to_string(i + 1) + ":\n  - " + was + "\n  + " + is + "\n";
  }
  return differences;
}

bool XvfbServer::WaitFor(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!condition()) {
    // One last look, in case the condition came true during the final sleep. The timeout does not
    // interrupt a condition that is itself slow.
    if (Clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::optional<int> XvfbServer::WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    // Any other error, such as a pid that is no child or was already reaped, gives nullopt at
    // once, without waiting for the timeout.
    if (done < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

// The pid must be a positive one of an unreaped child, since kill reads 0 and negative numbers as
// groups of processes.
bool XvfbServer::EndChild(pid_t pid, std::chrono::milliseconds grace) {
  ::kill(pid, SIGTERM);
  if (WaitForExit(pid, grace)) return true;
  ::kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so this wait needs no timeout; it repeats only when a signal
  // interrupts it.
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace e2e
