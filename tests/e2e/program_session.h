#pragma once
// The real pendulum-lab under test: its own Xvfb, its own session bus with
// the accessibility layer, and atspi_probe.py reading the window through it.
// Input is real: xdotool moves the pointer, clicks and types through XTEST.

#include <QJsonObject>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/spawn.h"
#include "tests/e2e/xvfb_server.h"

namespace e2e {

// Accessible names of the window's controls.
namespace names {
inline constexpr const char* kStart = "пуск";
inline constexpr const char* kCalculator = "калькулятор";
inline constexpr const char* kCheck = "проверить";
inline constexpr const char* kReset = "сброс";
inline constexpr const char* kExit = "Выход";
inline constexpr const char* kAnswer = "Ваш результат";
inline constexpr const char* kCorrect = "Верное решение";
inline constexpr const char* kAmplitude = "Амплитуда, см";
inline constexpr const char* kLength = "Длина нити, см";
inline constexpr const char* kSwings = "Число колебаний";
inline constexpr const char* kTime = "Время колебаний, с";
inline constexpr const char* kAmplitudeSpinner = "Изменить амплитуду";
inline constexpr const char* kLengthSpinner = "Изменить длину нити";
inline constexpr const char* kSwingsSpinner = "Изменить число колебаний";
inline constexpr const char* kUp = "больше";
inline constexpr const char* kDown = "меньше";
inline constexpr const char* kBall = "Шарик";
inline constexpr const char* kVerdict = "Результат проверки";  // the verdict's description
inline constexpr const char* kPrompt = "Подсказка";
}  // namespace names

// Which control, as atspi_probe.py matches it.
using Selector = QJsonObject;
Selector Button(const char* name);
Selector Field(const char* name);
Selector Arrow(const char* spinner, const char* arrow);
Selector Picture(const char* name);
Selector LabelFor(const char* description);
// The verdict: an alert to screen readers, named by its text.
Selector Verdict();

struct Extents {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Extents&) const = default;
};

// A control as the accessibility layer reports it.
struct Node {
  bool found = false;
  std::string role;
  std::string name;
  std::string description;
  std::string parent;
  std::string text;  // empty unless it has the Text interface
  bool hasText = false;
  std::set<std::string> states;
  Extents extents;

  bool Has(const std::string& state) const { return states.count(state) > 0; }
};

// Whether a process is there and has not ended (a zombie has).
bool ProcessRuns(pid_t pid);
// This process's children of that command name that have not ended.
std::vector<pid_t> RunningChildrenNamed(const std::string& name);
// Every descendant of `root` with its command name.
std::map<pid_t, std::string> Descendants(pid_t root);

// A top-level X window of the program.
struct WindowGeometry {
  unsigned long id = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool overrideRedirect = false;
  bool normal = false;  // _NET_WM_WINDOW_TYPE_NORMAL, not a dialog
  // The window manager's frame around it: left, right, top, bottom.
  std::array<int, 4> frame = {0, 0, 0, 0};
};

// Runs pendulum-lab in `env`, waits for it (killing it at the timeout) and
// returns its status and output.
ProgramRun RunProgram(std::vector<std::string> env, std::chrono::milliseconds timeout = 20s);

class ProgramSession {
 public:
  struct Options {
    bool labMode = true;                // give the server a 1024×768 mode
    std::vector<std::string> env;       // more changes to the program's environment
    XvfbServer::Options server;
    // Runs once the server is up, before the program starts: the layout of
    // its outputs, say.
    std::function<void(XvfbServer&)> prepare;
    // false: no Xvfb; `env` names the display (a Wayland compositor, say),
    // and the window is looked for on the accessibility bus only.
    bool xvfb = true;
    // A command the program is started through, as a user's wrapper would
    // (setsid, timeout …): pid() is then the wrapper's, and the program is
    // the one of its descendants that shows the window.
    std::vector<std::string> launcher;
  };

  ProgramSession();
  explicit ProgramSession(Options options);
  ~ProgramSession();
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  // Starts the server, the bus with the probe, then the program, and waits
  // until its window is on the accessibility bus and on the screen.
  void Start();

  XvfbServer& xvfb() { return xvfb_; }
  pid_t pid() const { return programPid_; }

  // Starts the program again, as after Start, once the last one has ended.
  void Relaunch();
  // Another pendulum-lab in the program's environment with `changes`, run to
  // its end beside this session's program.
  ProgramRun RunAnother(const std::vector<std::string>& changes = {},
                        std::chrono::milliseconds timeout = 20s) const;

  // The program's wait status once it has ended within the timeout. Reaps it.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = 20s);
  bool ProgramAlive() const { return programPid_ > 0; }
  // Its display watchdog (a child named pendulum-watch), while it runs.
  std::optional<pid_t> WatchdogPid() const;
  // Resident memory of the program, in kB.
  long ResidentKb() const;
  bool ScreenIs(int width, int height) const;

  // Accessibility layer. Ask throws on a probe error.
  QJsonObject Ask(const QJsonObject& request, std::chrono::milliseconds timeout = 60s);
  Node Find(const Selector& selector);
  std::vector<Node> FindAll(const Selector& selector = {});
  std::string TextOf(const Selector& selector);
  // Each returns whether the condition held before the timeout.
  bool WaitText(const Selector& selector, const std::string& text, std::chrono::milliseconds timeout = 10s);
  bool WaitTextNot(const Selector& selector, const std::string& text, std::chrono::milliseconds timeout = 10s);
  bool WaitName(const Selector& selector, const std::string& name, std::chrono::milliseconds timeout = 10s);
  bool WaitState(const Selector& selector, const std::string& state, bool is = true,
                 std::chrono::milliseconds timeout = 10s);
  bool WaitPresent(const Selector& selector, bool present = true, std::chrono::milliseconds timeout = 10s);
  bool WaitExtents(const Selector& selector, const Extents& extents, std::chrono::milliseconds timeout = 10s);

  // Real input through XTEST.
  void Click(const Selector& selector, int button = 1, int times = 1);
  void Type(const std::string& text);
  void Key(const std::vector<std::string>& keys, int repeat = 1);
  // Puts `keysym` on a free keycode of the server's keyboard for good, so
  // that Key can press it as it is: for a keysym not on the keyboard,
  // xdotool maps a keycode only for the moment of the press, and a program
  // slower to read the event than xdotool is to map it back sees no key.
  void BindKeysym(const std::string& keysym);
  // Fills the CLIPBOARD selection with text (xclip keeps serving it).
  void SetClipboard(const std::string& text);

  // The program's viewable top-level windows, top of the stack first.
  std::vector<WindowGeometry> ProgramWindows() const;
  // Its main window: a normal window, not override-redirect.
  std::optional<WindowGeometry> ProgramWindow() const;
  // An override-redirect window of it: a popup such as a context menu.
  std::optional<WindowGeometry> PopupWindow() const;
  // What the window frame's close button sends: WM_DELETE_WINDOW.
  bool SendDeleteWindow() const;

 private:
  QJsonObject ReadReply(std::chrono::milliseconds timeout);
  bool Wait(const Selector& selector, const QJsonObject& until, std::chrono::milliseconds timeout);
  void StartProbe();
  void LaunchProgram();
  void StopProbe();
  void StopProgram();
  void ReapStrays();
  CommandResult Tool(const std::vector<std::string>& argv) const;

  Options options_;
  XvfbServer xvfb_;
  std::filesystem::path dir_;
  pid_t programPid_ = -1;
  pid_t windowPid_ = -1;  // the program's own, where a launcher started it
  pid_t probePid_ = -1;
  int probeIn_ = -1;
  int probeOut_ = -1;
  std::string probeBuffer_;
  std::string bus_;
  std::vector<std::string> programEnv_;
};

}  // namespace e2e
