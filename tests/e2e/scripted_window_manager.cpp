/*
 * Plays a window manager on its own thread and X connection. The thread first claims the root
 * window and announces itself, then waits for a client to ask to be mapped, and runs the script on
 * that one client. Between steps it keeps serving the client's requests for the hold time, and
 * after the last it serves on until the destructor stops it. The managed window's state stays on
 * that thread; the test's side sees only the atomics and what the mutex guards.
 */
#include "tests/e2e/scripted_window_manager.h"

#include <stdexcept>

#include "tests/e2e/xvfb_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

struct Managed {
  Window client = 0;
  Window frame = 0;
  bool reparented = false;
  bool sized = false;  // the frame is around the client, not 1 × 1
  int x = 0;  // where the client asked to be
  int y = 0;
  int width = 0;       // the client's size
  int height = 0;
};

}  // namespace

// The thread starts inside the initialiser list and uses the other members at once, so thread_ has
// to stay the last member declared.
ScriptedWindowManager::ScriptedWindowManager(std::string display, Options options)
    : display_(std::move(display)), options_(std::move(options)), thread_([this] { Run(); }) {}

ScriptedWindowManager::~ScriptedWindowManager() {
  stop_ = true;
  thread_.join();
}

void ScriptedWindowManager::WaitUntilReady() {
  const auto failed = [&] {
    const std::lock_guard lock(mutex_);
    return error_;
  };
  // Ends early on an error as well as on readiness, so a display that cannot be opened is reported
  // without waiting out the time. ready_ is looked at again because an error also ends the wait.
  if (!XvfbServer::WaitFor([&] { return ready_ || failed(); }) || !ready_) {
    throw std::runtime_error("the window manager did not start: " + failed().value_or("no answer"));
  }
}

std::vector<std::array<int, 2>> ScriptedWindowManager::RequestedSizes() const {
  const std::lock_guard lock(mutex_);
  return requested_;
}

void ScriptedWindowManager::Run() {
  Display* d = XOpenDisplay(display_.c_str());
  if (!d) {
    const std::lock_guard lock(mutex_);
    error_ = "cannot open " + display_;
    return;
  }
  const Window root = DefaultRootWindow(d);
  const auto atom = [&](const char* name) { return XInternAtom(d, name, False); };
  const Atom extentsAtom = atom("_NET_FRAME_EXTENTS");
  // EWMH's check window, and the frame extents among what it supports: Qt
  // then reads them, once they are there, instead of walking the tree.
  const Window check = XCreateSimpleWindow(d, root, -1, -1, 1, 1, 0, 0, 0);
  // The property sits on the root and on the check window itself, both naming the check window: a
  // client follows the first and confirms it by the second.
  for (Window w : {root, check}) {
    XChangeProperty(d, w, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  }
  XChangeProperty(d, check, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("scripted"), 8);
  const Atom supported[] = {atom("_NET_SUPPORTED"), extentsAtom, atom("_NET_SUPPORTING_WM_CHECK")};
  XChangeProperty(d, root, supported[0], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported), 3);
  // From here map and configure requests for the root's children come to this connection instead
  // of being carried out. XSync waits until the server has handled all of the above, so a client
  // started after ready_ finds it in place.
  XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(d, False);
  ready_ = true;

  const auto [left, right, top, bottom] = options_.frame;
  Managed m;
  // Where the frame goes, as ICCCM has it: under static gravity the client
  // asks for its own place, under north-west gravity for its frame's.
  const auto frameAt = [&] {
    XSizeHints hints{};
    long supplied = 0;
    // With the default frame and a client asking for 100, 100, static gravity puts the frame at
    // 97, 75 so that the client lands on 100, 100. Otherwise the frame goes to 100, 100 and the
    // client to 103, 125.
    const bool isStatic = XGetWMNormalHints(d, m.client, &hints, &supplied) && (hints.flags & PWinGravity) &&
                          hints.win_gravity == StaticGravity;
    return isStatic ? std::array<int, 2>{m.x - left, m.y - top} : std::array<int, 2>{m.x, m.y};
  };
  // The frame around the client, and the client told where it is on the
  // screen, as ICCCM asks of a window manager.
  const auto placeFrame = [&] {
    const auto [x, y] = frameAt();
    XMoveResizeWindow(d, m.frame, x, y, static_cast<unsigned>(m.width + left + right),
                      static_cast<unsigned>(m.height + top + bottom));
    XMoveWindow(d, m.client, left, top);
    // The client's place inside its frame stays the same when the frame moves, so the server's own
    // events would not tell it where it is on the screen. This one carries root coordinates.
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = m.client;
    e.xconfigure.window = m.client;
    e.xconfigure.x = x + left;
    e.xconfigure.y = y + top;
    e.xconfigure.width = m.width;
    e.xconfigure.height = m.height;
    XSendEvent(d, m.client, False, StructureNotifyMask, &e);
  };
  const auto serve = [&](const XEvent& event) {
    // Only the first window to ask is taken. It is not mapped here: it stays hidden until the
    // script reaches kMap.
    if (event.type == MapRequest && !m.client) {
      m.client = event.xmaprequest.window;
      XWindowAttributes a{};
      XGetWindowAttributes(d, m.client, &a);
      m.x = a.x;
      m.y = a.y;
      m.width = a.width;
      m.height = a.height;
    } else if (event.type == ConfigureRequest) {
      const XConfigureRequestEvent& r = event.xconfigurerequest;
      // Redirection has stopped the server from acting on these requests, so those of other
      // windows are passed on as asked.
      if (r.window != m.client || !m.client) {
        XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
        XConfigureWindow(d, r.window, static_cast<unsigned>(r.value_mask), &c);
        return;
      }
      // A request may name only one dimension; the other keeps its last value, and the recorded
      // pair is always complete.
      if (r.value_mask & (CWWidth | CWHeight)) {
        if (r.value_mask & CWWidth) m.width = r.width;
        if (r.value_mask & CWHeight) m.height = r.height;
        const std::lock_guard lock(mutex_);
        requested_.push_back({m.width, m.height});
      }
      if (r.value_mask & CWX) m.x = r.x;
      if (r.value_mask & CWY) m.y = r.y;
      if (!m.reparented) {
        XMoveResizeWindow(d, m.client, m.x, m.y, static_cast<unsigned>(m.width), static_cast<unsigned>(m.height));
      } else {
        XResizeWindow(d, m.client, static_cast<unsigned>(m.width), static_cast<unsigned>(m.height));
        // Still 1 × 1 until its step: only the client changes.
        if (m.sized) placeFrame();
      }
    }
  };
  // Serves events until `until` holds or the time is up.
  const auto pump = [&](const std::function<bool()>& until, Clock::time_point deadline) {
    // An empty `until` means waiting for the deadline alone. stop_ cuts either kind of wait short.
    while (!stop_ && !(until && until()) && Clock::now() < deadline) {
      while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
        serve(event);
      }
      XFlush(d);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };

  pump([&] { return m.client != 0; }, Clock::now() + std::chrono::seconds(30));
  for (const Step step : options_.script) {
    if (stop_ || !m.client) break;
    switch (step) {
      case Step::kReparent:
        m.frame = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
        // Once reparented, the client is no longer a child of the root, so its requests are
        // redirected only if the frame asks for it too. This is done before the reparenting so
        // that none slips past.
        XSelectInput(d, m.frame, SubstructureRedirectMask | SubstructureNotifyMask);
        // If this connection closes, the server hands the client back to the root instead of
        // destroying it along with the frame.
        XAddToSaveSet(d, m.client);
        XReparentWindow(d, m.client, m.frame, left, top);
        m.reparented = true;
        break;
      case Step::kMap:
        XMapWindow(d, m.client);
        // There is no frame yet if the script maps before it reparents.
        if (m.frame) XMapWindow(d, m.frame);
        break;
      case Step::kExtents: {
        // Xlib takes format 32 data as an array of long, even where long is 64 bits wide.
        const long extents[] = {left, right, top, bottom};
        XChangeProperty(d, m.client, extentsAtom, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(extents), 4);
        break;
      }
      case Step::kSizeFrame:
        m.sized = true;
        placeFrame();
        break;
      case Step::kScreen:
        XFlush(d);
        // Runs on this thread, so no event is served until it returns.
        if (options_.changeScreen) options_.changeScreen();
        break;
    }
    XFlush(d);
    pump({}, Clock::now() + options_.hold);
  }
  done_ = true;
  // Keeps answering the client after the script: closing the connection now would give up the
  // redirection and take the frame away.
  pump({}, Clock::time_point::max());
  XCloseDisplay(d);
}

}  // namespace e2e
