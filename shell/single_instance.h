#pragma once
// One laboratory per X display. The running one owns a selection named after
// the program and the screen (_PENDULUM_LAB_S0), as X11 managers do: the
// server lets go of it with the owner's connection, so a crash leaves nothing
// behind that would keep the next start out. A later start asks the owner to
// bring its window to the front and leaves the display alone.

#include <QObject>
#include <functional>
#include <memory>

#include "shell/display_connection.h"

class QSocketNotifier;

namespace shell {

class InstanceClaim {
 public:
  struct Taken {
    std::unique_ptr<InstanceClaim> claim;  // null: another laboratory runs here
    bool otherAnswered = false;            // it came to the front when asked
  };

  // Claims the display of `connection` (screen `screen`) for this process.
  // If another laboratory owns it, asks that one to come to the front and
  // gives up once it has, or once a few seconds have passed; if the owner
  // goes away meanwhile (a laboratory ending), claims it after all. Runs
  // before Qt: it opens no window and starts no thread.
  static Taken Take(XcbConnection connection, int screen);

  ~InstanceClaim();
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;

  // The connection's descriptor: whoever holds it open holds the claim.
  int Descriptor() const;

  // From now on, in the event loop, the claim is kept (taken back from any
  // other client that takes it), and each later start's request calls
  // `bringToFront`, which shows the window as Qt sees it and returns its X
  // window; the claim then activates that window with the time of the
  // request. The listener lives as long as `context`.
  void Serve(QObject* context, std::function<unsigned long()> bringToFront);

 private:
  struct Atoms {
    unsigned selection;  // the claim itself
    unsigned activate;   // a later start's request, and the answer
    unsigned netSupported;
    unsigned netActiveWindow;
  };
  InstanceClaim(XcbConnection connection, unsigned window, unsigned root, Atoms atoms);
  void Drain();
  void Activate(unsigned long window, unsigned time);

  XcbConnection connection_;
  unsigned window_;
  unsigned root_;  // of the claimed screen
  Atoms atoms_;
  std::function<unsigned long()> bringToFront_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace shell
