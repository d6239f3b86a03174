#pragma once
// A small child process that puts the saved display back if the program
// dies without doing it itself (SIGKILL, a crash); at the start it can do
// the switch itself, while the program starts Qt. It holds nothing of the
// program but one socket, lives in a session and process group of its own,
// so that no signal to the program's group reaches it, and leaves as soon as
// the program is gone, restoring first if armed.

#include <optional>

#include "shell/display_apply.h"

namespace shell {

class DisplayWatchdog {
 public:
  // Forks the watchdog. Must run before any thread exists (before the
  // QApplication), so the child is a clean copy. `held`, if given, is a
  // descriptor the watchdog keeps open until it ends: the connection that
  // marks the laboratory as running stays until the display is back.
  static void Start(int held = -1);
  // Start, and the watchdog itself saves the display and switches it to
  // `size` (SaveAndSwitch) straight away, armed with what it found before
  // changing anything, while the program goes on starting Qt: the switch's
  // round trips to the X server are then off the program's way to its first
  // frame. AwaitSwitch says how it went.
  static void StartSwitching(ScreenSize size, int held = -1);
  struct Switched {
    // The watchdog told what it found (nothing, without X11 or a readable
    // screen). Not so only if it died before changing anything.
    bool told = false;
    std::optional<SavedScreen> found;  // the display as it was before the switch
    // The size the switched output shows after it, as the server said.
    std::optional<ScreenSize> reached;
  };
  // Waits for the switch StartSwitching began to end (or for the watchdog to
  // die) and returns what it found. Once only.
  static Switched AwaitSwitch();
  // From now on the watchdog restores `saved` (RestoreScreen) on the display
  // the switch acts on, should the program die. Arming before the switch is
  // safe: restoring the layout the screen already has changes nothing.
  // Arming again replaces what was saved. Without an X11 display it stays
  // unarmed.
  static void Arm(const SavedScreen& saved);
  // The program restored the display itself; the watchdog ends quietly. Waits
  // the moment it takes to leave and reaps it.
  static void Disarm();
};

}  // namespace shell
