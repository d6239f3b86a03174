#pragma once
// A private X server for end-to-end tests: each test gets an X server of its
// own on a display number the server picks itself (-displayfd), so tests may
// run in parallel with each other and with anything else on the machine.
// Usually Xvfb, with its one RandR output; for several outputs, Xorg with the
// dummy video driver (16 outputs DUMMY0–DUMMY15, only DUMMY0 connected at
// first), which needs root.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// Sizes as a fresh X connection reports them.
struct ScreenGeometry {
  int width = 0;
  int height = 0;
  int widthMm = 0;
  int heightMm = 0;
};

struct CommandResult {
  int exitCode = -1;   // -1 if it did not exit normally
  std::string output;  // stdout and stderr together
};

// A mode line as `xrandr --newmode` takes it: name, then clock and timings.
struct ModeLine {
  std::string name;
  std::vector<std::string> timings;
};

// cvt 1024 768 60
extern const ModeLine kMode1024x768;
// A simple mode line of any size and refresh rate, named "WxH_R.RR".
ModeLine MakeModeLine(int width, int height, double refreshHz = 60.0);

enum class Backend { kXvfb, kXorgDummy };

// An environment (by default this process's) with the changes applied in
// order: "NAME=value" sets, a bare "NAME" removes.
std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes);
std::vector<std::string> ChangedEnvironment(std::vector<std::string> env, const std::vector<std::string>& changes);

class XvfbServer {
 public:
  struct Options {
    Backend backend = Backend::kXvfb;
    // Xvfb's screen; Xorg starts at its own size, tests set the layout.
    int width = 1280;
    int height = 1024;
    int depth = 24;
    std::chrono::milliseconds startTimeout = 20s;
    std::vector<std::string> extraArguments;  // e.g. {"-extension", "RANDR"}
  };

  XvfbServer();
  explicit XvfbServer(Options options);
  // Why this process cannot start an Xorg with the dummy driver (as Xorg
  // without its setuid wrapper it must be root), or nullopt if it can.
  static std::optional<std::string> XorgDummyUnavailable();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts the server and waits until it accepts connections. Throws
  // std::runtime_error, with the server's own log, if it does not come up.
  // The server is told to die with the thread that started it.
  void Start();
  // Stops the server (SIGTERM, then SIGKILL) and waits for it. Idempotent.
  void Stop();
  bool running() const { return pid_ > 0; }

  // ":N"
  const std::string& display() const { return display_; }
  // This process's environment with DISPLAY set to this server, then the
  // changes applied in order: "NAME=value" sets, a bare "NAME" removes.
  std::vector<std::string> Environment(const std::vector<std::string>& changes = {}) const;

  // Runs a program (looked up on PATH) in Environment(changes), waits for it
  // and returns its exit code and output.
  CommandResult Run(const std::vector<std::string>& argv,
                    const std::vector<std::string>& changes = {}) const;
  // Starts a program in Environment(changes) and returns at once; its output
  // goes to ours. The caller reaps it (WaitForExit). Throws if it cannot be
  // started.
  pid_t Spawn(const std::vector<std::string>& argv,
              const std::vector<std::string>& changes = {}) const;

  // The screen as a new connection to the server sees it; nullopt if the
  // server cannot be reached.
  std::optional<ScreenGeometry> Screen() const;
  // The name of the first connected RandR output ("screen" for Xvfb).
  std::string OutputName() const;
  // The name of the mode that output shows now, as xrandr lists it.
  std::string CurrentModeName() const;
  // Adds a mode to that output (`xrandr --newmode` and `--addmode`). Xvfb
  // keeps it only because it runs with -noreset.
  bool AddMode(const ModeLine& mode) const;
  // Runs xrandr with these arguments; throws with its output if it fails.
  void Xrandr(const std::vector<std::string>& arguments) const;
  // The outputs that show something, each with its "WxH+X+Y".
  std::map<std::string, std::string> LitOutputs() const;
  // The dummy driver connects an output at its first mode set; that mode
  // must be added to it first. Once connected it offers all the driver's
  // modes, which the server lists only from its next query on.
  void ConnectDummyOutput(const std::string& output, const std::string& mode) const;
  // Everything RandR tells of the screen, to compare before and after: the
  // lines of `xrandr --verbose` but for the timestamps of the last change,
  // and the screen's millimetres, which xrandr does not print.
  std::string RandrState() const;
  // The lines in which two such states differ, to read in a failure.
  static std::string StateDifferences(const std::string& before, const std::string& after);

  // Polls `condition` until it holds or `timeout` passes; returns its last
  // value.
  static bool WaitFor(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = 10s);
  // Waits for a child to end; its wait status, or nullopt on timeout.
  static std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout = 10s);
  // Ends a child: SIGTERM, and SIGKILL should it not end within `grace`;
  // reaps it. Whether it ended on SIGTERM (false: it had to be killed, so
  // whatever it cleans up itself is left).
  static bool EndChild(pid_t pid, std::chrono::milliseconds grace = 10s);

 private:
  Options options_;
  pid_t pid_ = -1;
  std::string display_;
  int displayNumber_ = -1;
  std::filesystem::path dir_;  // its log and Xorg's configuration, removed with it
};

}  // namespace e2e
