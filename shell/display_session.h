#pragma once
// The display from the program's start to its end, in one owner: one
// laboratory per X display (the claim), the watchdog that gives the display
// back should the program die, the switch to the laboratory's size and the
// restore on the way out. Made first in main, before Qt starts, and ended
// last, after the window and Qt are gone.

#include <QPointer>
#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/display_plan.h"

class QScreen;

namespace shell {

class DisplayWatchdog;
class InstanceClaim;

class DisplaySession {
 public:
  enum class Outcome {
    Run,              // this laboratory runs (on X11: claimed, switched)
    AnotherAnswered,  // one runs on this display already and came to the front
    AnotherSilent,    // one runs on this display already and did not answer
    NoDisplay,        // no display could be reached; Error() says why
  };

  // Chooses the display. On X11: takes the claim and starts the watchdog (so
  // it must come before any thread exists), which saves the display, arms
  // itself with it and switches to `size` while the program goes on.
  // Elsewhere nothing is switched.
  explicit DisplaySession(ScreenSize size);
  // Gives the display back exactly as it was found, ends the watchdog and
  // only then lets go of the claim, so that no new start finds it switched.
  ~DisplaySession();
  DisplaySession(const DisplaySession&) = delete;
  DisplaySession& operator=(const DisplaySession&) = delete;

  Outcome outcome() const { return outcome_; }
  const std::string& Error() const { return error_; }
  // The Qt platform plugin to start Qt with.
  const std::string& QtPlatform() const { return qtPlatform_; }

  // Waits for the switch to end, and for Qt to have taken it in (Qt may
  // read the screens before the switch, and hear of it from the server a
  // moment later); before the window is made, so that it is placed on the
  // switched screen.
  void AwaitSwitch();

  // Once Qt runs and the switch is over: the screen that was switched, to
  // centre the window on (with two outputs it need not be the window's own);
  // null where none was.
  QScreen* SwitchedScreen() const;

  // From now on, in the event loop, a later start's request calls
  // `bringToFront`, and the claim activates `window` (the laboratory's X
  // window, which also marks the claim); a claim that another client took
  // for good calls `lost`, which should end the program (through the
  // restore). A watchdog that dies is replaced. The listeners live as long
  // as `context`.
  void Serve(QObject* context, std::function<unsigned long()> window, std::function<void()> bringToFront,
             std::function<void()> lost);

 private:
  Outcome outcome_ = Outcome::NoDisplay;
  std::string error_;
  std::string qtPlatform_;
  std::unique_ptr<InstanceClaim> claim_;
  std::unique_ptr<DisplayWatchdog> watchdog_;
  // The display from before the switch; none where nothing was switched.
  std::optional<SavedScreen> saved_;
  // The watchdog switches to size_, and AwaitSwitch has not yet been called.
  bool switching_ = false;
  ScreenSize size_{};

  // A new watchdog, armed with saved_ and holding the claim, in place of
  // the one there was.
  void ReplaceWatchdog();
  // In the event loop: a watchdog that dies is replaced.
  void WatchWatchdog();
  QPointer<QObject> context_;  // what Serve's listeners live as long as
  QPointer<QSocketNotifier> watching_;  // the watchdog's socket
};

}  // namespace shell
