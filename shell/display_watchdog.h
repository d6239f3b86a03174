#pragma once
// A small child process that puts the saved display back if the program
// dies without doing it itself (SIGKILL, a crash); at the start it can do
// the switch itself, while the program starts Qt. It holds nothing of the
// program but one socket, lives in a session and process group of its own,
// so that no signal to the program's group reaches it, and leaves as soon as
// the program is gone, restoring first if armed. No wait on it is unbounded:
// a watchdog that does not answer (stopped, say) is killed.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>

#include "shell/display_apply.h"

namespace shell {

class DisplayWatchdog {
 public:
  // Forks the watchdog, which saves the display and switches it to `size`
  // (SaveAndSwitch) straight away, armed with what it found before changing
  // anything, while the program goes on starting Qt: the switch's round trips
  // to the X server are then off the program's way to its first frame.
  // AwaitSwitch says how it went. Must run before any thread exists (before
  // the QApplication), so the child is a clean copy. `held`, if given, is a
  // descriptor the watchdog keeps open until it ends: the connection that
  // marks the laboratory as running stays until the display is back. Null
  // if no process could be made.
  static std::unique_ptr<DisplayWatchdog> StartSwitching(ScreenSize size, int held = -1);
  // A watchdog in a fresh image of this program (so threads may run here),
  // armed with `saved` where given: one that takes the place of a watchdog
  // that died. Null if it could not be started.
  static std::unique_ptr<DisplayWatchdog> StartAnew(const std::optional<SavedScreen>& saved, int held = -1);
  // First thing in main: a process started by StartAnew runs as the
  // watchdog here and never returns; any other returns at once.
  static void RunIfStartedAsOne(int argc, char** argv);

  // Disarms it.
  ~DisplayWatchdog();
  DisplayWatchdog(const DisplayWatchdog&) = delete;
  DisplayWatchdog& operator=(const DisplayWatchdog&) = delete;

  struct Switched {
    // The watchdog told what it found (nothing, without X11 or a readable
    // screen). Not so if it died, or did not answer within the time, before
    // changing anything.
    bool told = false;
    std::optional<SavedScreen> found;  // the display as it was before the switch
    // It said the switch is over (so it lives on, armed with `found`).
    bool over = false;
    // The size the switched output shows after it, as the server said.
    std::optional<ScreenSize> reached;
  };
  // Waits at most `timeout` for the switch StartSwitching began to end and
  // returns what it found; a watchdog that has not ended the switch by then
  // is killed (its server grab ends with it). Once only.
  Switched AwaitSwitch(std::chrono::milliseconds timeout);
  // From now on the watchdog restores `saved` (RestoreScreen) on the display
  // the switch acts on, should the program die. Arming before the switch is
  // safe: restoring the layout the screen already has changes nothing.
  // Arming again replaces what was saved. Without an X11 display it stays
  // unarmed.
  void Arm(const SavedScreen& saved);
  // The program restored the display itself; the watchdog ends quietly. Waits
  // the moment it takes to leave (killing it should it not) and reaps it.
  void Disarm();

  // Readable once the watchdog has ended (or, wrongly, said something).
  int Descriptor() const { return end_; }
  // After Descriptor was readable: whether the watchdog is gone (reaped then).
  bool Ended();

 private:
  DisplayWatchdog(pid_t pid, int end, bool switching);
  void Reap();

  pid_t pid_;
  int end_;  // the program's end of the socket
  bool switching_;  // started by StartSwitching, and AwaitSwitch not yet called
};

}  // namespace shell
