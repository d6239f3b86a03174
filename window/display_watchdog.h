#pragma once
// A small child process that puts the saved screen size back if the program
// dies without doing it itself (SIGKILL, a crash).

#include "window/display_mode.h"

namespace shell {

class DisplayWatchdog {
 public:
  // Forks the watchdog. Must run before any thread exists (before the
  // QApplication), so the child is a clean copy.
  static void Start();
  // From now on the watchdog restores `saved` should the program die.
  static void Arm(ScreenSize saved);
  // The program restored the display itself; the watchdog ends quietly.
  static void Disarm();
};

}  // namespace shell
