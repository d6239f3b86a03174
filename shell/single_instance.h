#pragma once
// One laboratory per X display. The running one owns a selection named after
// the program and the screen (_PENDULUM_LAB_S0), as X11 managers do: the
// server lets go of it with the owner's connection, so a crash leaves nothing
// behind that would keep the next start out. A later start asks the owner to
// bring its window to the front and leaves the display alone.
//
// Another client can free the selection (destroy its window, kill its
// connection) for the moment it takes the laboratory to take it back. A
// second mark outlives that: the root window's property of the same name
// names the laboratory's own window, which carries it too. A later start
// that finds the selection free but the mark's window alive waits for the
// selection to be taken again; a mark whose window has gone (a crash) counts
// for nothing.

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

  struct Listeners {
    std::function<unsigned long()> window;  // the laboratory's X window, once shown
    std::function<void()> bringToFront;     // shows that window as Qt sees it
    std::function<void()> moved;            // the claim is on a new connection
    std::function<void()> lost;             // another client took it for good
  };

  // From now on, in the event loop, the claim is kept: taken back from any
  // other client that takes it, made anew with a new window when another
  // client destroys it, on a new connection (then `moved` is called: the
  // descriptor has changed) when another kills the connection. Should
  // another client have taken it for good meanwhile, `lost` is called. Each
  // later start's request (from another client's window, a few a second
  // at most) calls `bringToFront`; the claim then activates the window with
  // the time of the request. Once the event loop runs, the window carries
  // the mark. The listeners live as long as `context`.
  void Serve(QObject* context, Listeners listeners);

 private:
  struct Atoms {
    unsigned selection;  // the claim itself
    unsigned activate;   // a later start's request, and the answer
    unsigned netSupported;
    unsigned netActiveWindow;
  };
  InstanceClaim(XcbConnection connection, unsigned window, unsigned root, Atoms atoms);
  void Listen();
  void Drain();
  void Activate(unsigned long window, unsigned time);
  void Mark();
  // A new window takes the claim, if no other client has taken it meanwhile.
  bool Retake();
  void Reconnect();

  XcbConnection connection_;
  std::string displayName_;
  unsigned window_;
  unsigned root_;  // of the claimed screen
  Atoms atoms_;
  QPointer<QObject> context_;
  Listeners listeners_;
  unsigned marked_ = 0;  // the window the root's mark names
  QSocketNotifier* notifier_ = nullptr;
  std::optional<std::chrono::steady_clock::time_point> answered_;  // the last answer
};

}  // namespace shell
