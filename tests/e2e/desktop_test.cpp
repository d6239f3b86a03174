// The laboratory on desktops as schools have them: started twice, started
// with no display to reach, in Wayland sessions, on screens it does not fit
// as it is, under a window manager; and the test fixture stopped from outside.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/display_socket.h"
#include "tests/e2e/process_cleanup.h"
#include "tests/e2e/program_session.h"
#include "tests/e2e/pupil_steps.h"
#include "tests/e2e/test_directory.h"
#include "tests/e2e/weston_server.h"
#include "tests/e2e/window_manager.h"

// Xlib's macros (None, Status, Bool …) clash with Qt's names: after Qt.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using e2e::ProgramRun;
using e2e::ProgramSession;
using e2e::XvfbServer;
using namespace e2e::names;
using namespace std::chrono_literals;

using e2e::ExitedWith;

std::string Describe(const ProgramRun& run) {
  if (!run.status) return "still running; said: " + run.output;
  return "wait status " + std::to_string(*run.status) + "; said: " + run.output;
}

// ---------------------------------------------------------------------------
// A second start

// No laboratory's watchdog is left once its laboratory has ended.
bool NoWatchdogLeft() {
  return XvfbServer::WaitFor([] {
    e2e::ReapEndedChildren();
    return e2e::RunningChildrenNamed("pendulum-watch").empty();
  });
}

// A window of another program over the whole screen, with the keyboard.
class CoverWindow {
 public:
  explicit CoverWindow(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_) throw std::runtime_error("cannot open " + display);
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0,
                                  static_cast<unsigned>(DisplayWidth(display_, screen)) * 2,
                                  static_cast<unsigned>(DisplayHeight(display_, screen)) * 2, 0, 0, 0);
    XMapRaised(display_, window_);
    XSync(display_, False);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  ~CoverWindow() { XCloseDisplay(display_); }
  CoverWindow(const CoverWindow&) = delete;
  CoverWindow& operator=(const CoverWindow&) = delete;

  // The top of the viewable windows and the one with the keyboard.
  unsigned long TopWindow() const {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    unsigned long top = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
            !attributes.override_redirect) {
          top = children[i];
        }
      }
      if (children) XFree(children);
    }
    return top;
  }
  unsigned long FocusWindow() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }
  unsigned long id() const { return window_; }

 private:
  Display* display_;
  Window window_ = 0;
};

class SecondStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_.Start();
    ASSERT_TRUE(XvfbServer::WaitFor([&] { return s_.ScreenIs(1024, 768); })) << "the display was not switched";
  }

  ProgramSession s_;
};

TEST_F(SecondStartTest, BringsTheRunningWindowToTheFrontAndLeavesTheDisplayAlone) {
  const std::optional<e2e::WindowGeometry> first = s_.ProgramWindow();
  ASSERT_TRUE(first);
  CoverWindow cover(s_.xvfb().display());
  ASSERT_EQ(cover.TopWindow(), cover.id());

  const ProgramRun second = s_.RunAnother();
  EXPECT_TRUE(ExitedWith(second.status, 0)) << Describe(second);
  EXPECT_EQ(second.output, "");
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return cover.TopWindow() == first->id; })) << "not raised";
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return cover.FocusWindow() == first->id; })) << "not activated";
  EXPECT_TRUE(s_.ScreenIs(1024, 768));
  EXPECT_TRUE(s_.ProgramAlive());

  // The first one still works and gives back the size from before it.
  e2e::RaiseAmplitude(s_, 1);
  EXPECT_EQ(s_.TextOf(e2e::Field(kAmplitude)), "1");
  s_.Click(e2e::Button(kExit));
  EXPECT_TRUE(ExitedWith(s_.WaitForExit(), 0));
  EXPECT_TRUE(s_.ScreenIs(1280, 1024));
  EXPECT_TRUE(NoWatchdogLeft());
}

// What a window manager that supports _NET_ACTIVE_WINDOW hears of it: it
// owns the root's redirect and reads the requests sent there.
class ActivationListener {
 public:
  explicit ActivationListener(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_) throw std::runtime_error("cannot open " + display);
    const Window root = DefaultRootWindow(display_);
    active_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    XChangeProperty(display_, root, XInternAtom(display_, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&active_), 1);
    XSelectInput(display_, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~ActivationListener() {
    XDeleteProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_SUPPORTED", False));
    XCloseDisplay(display_);
  }
  ActivationListener(const ActivationListener&) = delete;
  ActivationListener& operator=(const ActivationListener&) = delete;

  // The window of the first request, its source and time, if one came.
  std::optional<std::array<unsigned long, 3>> Request() {
    std::optional<std::array<unsigned long, 3>> request;
    XvfbServer::WaitFor([&] {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.message_type == active_) {
          request = {event.xclient.window, static_cast<unsigned long>(event.xclient.data.l[0]),
                     static_cast<unsigned long>(event.xclient.data.l[1])};
        }
      }
      return request.has_value();
    });
    return request;
  }

 private:
  Display* display_;
  Atom active_ = 0;
};

// Under a window manager the focus is asked of it, as for a user's action
// (source 2), with the time of the second start.
TEST_F(SecondStartTest, UnderAWindowManagerAsksItToActivateTheWindow) {
  const std::optional<e2e::WindowGeometry> first = s_.ProgramWindow();
  ASSERT_TRUE(first);
  ActivationListener manager(s_.xvfb().display());
  const ProgramRun second = s_.RunAnother();
  EXPECT_TRUE(ExitedWith(second.status, 0)) << Describe(second);
  const auto request = manager.Request();
  ASSERT_TRUE(request) << "no _NET_ACTIVE_WINDOW request";
  EXPECT_EQ((*request)[0], first->id);
  EXPECT_EQ((*request)[1], 2u);
  EXPECT_NE((*request)[2], 0u) << "CurrentTime: a window manager may ignore it";
  ASSERT_EQ(kill(s_.pid(), SIGTERM), 0);
  EXPECT_TRUE(ExitedWith(s_.WaitForExit(), 0));
}

// Killed, the first leaves no mark behind that would keep the next start
// out, and the next start finds the display as it was before the first,
// however soon it comes.
TEST_F(SecondStartTest, AfterTheFirstIsKilledTheNextStartRunsAndRestoresTheOriginalSize) {
  EXPECT_TRUE(ExitedWith(s_.RunAnother().status, 0));
  ASSERT_EQ(kill(s_.pid(), SIGKILL), 0);
  ASSERT_TRUE(s_.WaitForExit());
  s_.Relaunch();
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return s_.ScreenIs(1024, 768); })) << "the new start did not switch";

  ASSERT_EQ(kill(s_.pid(), SIGTERM), 0);
  EXPECT_TRUE(ExitedWith(s_.WaitForExit(), 0));
  EXPECT_TRUE(s_.ScreenIs(1280, 1024)) << "the new start saved the killed one's size";
  EXPECT_TRUE(NoWatchdogLeft());
}

// A first one that does not answer (stopped here) keeps its display; the
// second gives up after a while, says so and touches nothing.
TEST_F(SecondStartTest, AFirstThatDoesNotAnswerKeepsTheDisplay) {
  ASSERT_EQ(kill(s_.pid(), SIGSTOP), 0);
  const ProgramRun second = s_.RunAnother({}, 30s);
  ASSERT_EQ(kill(s_.pid(), SIGCONT), 0);
  EXPECT_TRUE(ExitedWith(second.status, 0)) << Describe(second);
  EXPECT_NE(second.output.find("pendulum-lab: лаборатория уже запущена, но не отвечает"), std::string::npos)
      << second.output;
  EXPECT_TRUE(s_.ScreenIs(1024, 768));

  s_.Click(e2e::Button(kExit));
  EXPECT_TRUE(ExitedWith(s_.WaitForExit(), 0));
  EXPECT_TRUE(s_.ScreenIs(1280, 1024));
  EXPECT_TRUE(NoWatchdogLeft());
}

// The first is killed while the second waits for its answer: the second
// carries on as the laboratory, from the size before the first.
TEST_F(SecondStartTest, WhenTheFirstIsKilledWhileTheSecondWaitsTheSecondTakesOver) {
  // Each start names its claim window "pendulum-lab" just before asking the
  // owner of the claim: one more such window is the second asking.
  const auto claimWindows = [&] {
    const std::string ids = s_.xvfb().Run({"xdotool", "search", "--name", "^pendulum-lab$"}).output;
    return std::count(ids.begin(), ids.end(), '\n');
  };
  ASSERT_EQ(kill(s_.pid(), SIGSTOP), 0);
  const auto claimsBefore = claimWindows();
  ASSERT_GE(claimsBefore, 1) << "the first's claim window";
  std::future<ProgramRun> second = std::async(std::launch::async, [&] { return s_.RunAnother({}, 60s); });
  std::vector<pid_t> running;
  ASSERT_TRUE(XvfbServer::WaitFor([&] {
    running = e2e::RunningChildrenNamed("pendulum-lab");
    return running.size() == 2;
  }));
  ASSERT_TRUE(XvfbServer::WaitFor([&] { return claimWindows() == claimsBefore + 1; })) << "the second does not ask";
  const pid_t first = s_.pid();
  ASSERT_EQ(kill(first, SIGKILL), 0);
  ASSERT_TRUE(s_.WaitForExit());
  const pid_t other = running[0] == first ? running[1] : running[0];

  // The original size may show only for a moment between the watchdog's
  // restore and the second's switch; that the second found it shows at its
  // end, below.
  const auto secondsWindowShown = [&] {
    return s_.xvfb().Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(other)}).exitCode == 0;
  };
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return secondsWindowShown() && s_.ScreenIs(1024, 768); }, 20s))
      << "the second did not take over";
  EXPECT_EQ(second.wait_for(0s), std::future_status::timeout) << "the second ended";
  ASSERT_EQ(kill(other, SIGTERM), 0);
  const ProgramRun run = second.get();
  EXPECT_TRUE(ExitedWith(run.status, 0)) << Describe(run);
  EXPECT_TRUE(s_.ScreenIs(1280, 1024));
  EXPECT_TRUE(NoWatchdogLeft());
}

// ---------------------------------------------------------------------------
// Wayland sessions

// Every control the window shows lies inside it, the instructions' viewer
// included (the page it shows is taller, and scrolls, but is no object of
// its own).
::testing::AssertionResult EveryControlWithin(ProgramSession& s, const e2e::WindowGeometry& window) {
  int checked = 0;
  for (const e2e::Node& node : s.FindAll()) {
    if (!node.Has("showing") || node.extents.width <= 0) continue;
    const e2e::Extents& e = node.extents;
    if (e.x < window.x || e.y < window.y || e.x + e.width > window.x + window.width ||
        e.y + e.height > window.y + window.height) {
      return ::testing::AssertionFailure() << node.role << " \"" << node.name << "\" at " << e.x << "," << e.y
                                           << " " << e.width << "x" << e.height << " is outside the window";
    }
    ++checked;
  }
  if (checked < 30) return ::testing::AssertionFailure() << "only " << checked << " controls shown";
  return ::testing::AssertionSuccess();
}

// The size a fresh connection to an X display reports.
std::optional<std::pair<int, int>> XScreenSize(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return std::nullopt;
  const int screen = DefaultScreen(display);
  std::pair<int, int> size{DisplayWidth(display, screen), DisplayHeight(display, screen)};
  XCloseDisplay(display);
  return size;
}

// The laboratory in weston's session: natively, or through its Xwayland.
ProgramSession::Options InSessionOf(const e2e::WestonServer& weston, bool throughXwayland) {
  ProgramSession::Options options;
  options.xvfb = false;
  options.env = {"WAYLAND_DISPLAY=" + weston.socket(), "QT_QPA_PLATFORM"};
  if (throughXwayland) {
    options.env.push_back("DISPLAY=" + weston.x11Display());
  } else {
#ifdef PENDULUM_SANITIZED
    // The Wayland client library and Qt's Wayland plugins leave allocations
    // at the end, some from a module already unloaded when the leak check
    // runs, so that no suppression can name it; none of them is the
    // laboratory's.
    options.env.emplace_back("LSAN_OPTIONS=detect_leaks=0");
#endif
  }
  return options;
}

bool UsesWaylandPlugin(pid_t pid) {
  return e2e::ReadFile("/proc/" + std::to_string(pid) + "/maps").find("libqwayland") != std::string::npos;
}

// A Wayland session without Xwayland: the laboratory runs natively, with
// nothing to switch and so no watchdog, and ends as usual.
TEST(WaylandTest, NativeSessionRunsTheLaboratory) {
  e2e::WestonServer weston({});
  weston.Start();
  ProgramSession s(InSessionOf(weston, false));
  s.Start();
  EXPECT_TRUE(UsesWaylandPlugin(s.pid()));
  EXPECT_TRUE(s.Find(e2e::Button(kStart)).Has("showing"));
  EXPECT_EQ(s.TextOf(e2e::Field(kLength)), "100");
  // A watchdog is forked before Qt starts, so with the window up it would be
  // there already, under the program's own name until it renames itself.
  EXPECT_FALSE(s.WatchdogPid());
  for (const auto& [pid, name] : e2e::Descendants(s.pid())) EXPECT_NE(name, "pendulum-lab") << pid;
  ASSERT_EQ(kill(s.pid(), SIGTERM), 0);
  EXPECT_TRUE(ExitedWith(s.WaitForExit(), 0));
}

// A small screen in a Wayland session: the compositor places the window,
// the laboratory makes it fit.
TEST(WaylandTest, NativeSessionFitsASmallScreen) {
  e2e::WestonServer::Options westonOptions;
  westonOptions.width = 800;
  westonOptions.height = 600;
  e2e::WestonServer weston(westonOptions);
  weston.Start();
  ProgramSession s(InSessionOf(weston, false));
  s.Start();
  const e2e::Node frame = s.Find({{"role", "frame"}});
  ASSERT_TRUE(frame.found);
  EXPECT_LE(frame.extents.width, 800);
  EXPECT_LE(frame.extents.height, 600);
  EXPECT_TRUE(EveryControlWithin(s, {0, frame.extents.x, frame.extents.y, frame.extents.width, frame.extents.height}));
  ASSERT_EQ(kill(s.pid(), SIGTERM), 0);
  EXPECT_TRUE(ExitedWith(s.WaitForExit(), 0));
}

// With Xwayland too, the laboratory takes X11 (one instance, its place) and
// runs at the screen's size, which Xwayland does not let it change.
TEST(WaylandTest, XwaylandSessionRunsAtTheScreensSize) {
  e2e::WestonServer::Options westonOptions;
  westonOptions.xwayland = true;
  e2e::WestonServer weston(westonOptions);
  weston.Start();
  ProgramSession s(InSessionOf(weston, true));
  s.Start();
  const auto before = XScreenSize(weston.x11Display());
  ASSERT_TRUE(before);
  EXPECT_FALSE(UsesWaylandPlugin(s.pid()));
  EXPECT_TRUE(s.Find(e2e::Button(kStart)).Has("showing"));
  EXPECT_TRUE(s.WatchdogPid());
  EXPECT_EQ(XScreenSize(weston.x11Display()), before);
  // A second start here is a second start as anywhere on X11.
  EXPECT_TRUE(ExitedWith(s.RunAnother().status, 0));
  ASSERT_EQ(kill(s.pid(), SIGTERM), 0);
  EXPECT_TRUE(ExitedWith(s.WaitForExit(), 0));
  EXPECT_EQ(XScreenSize(weston.x11Display()), before);
}

// ---------------------------------------------------------------------------
// Screens the window does not fit as it is

// `inner` lies inside `area`, in its middle to a pixel.
bool CentredIn(const e2e::Extents& inner, const e2e::Extents& area) {
  const int left = inner.x - area.x;
  const int top = inner.y - area.y;
  const int right = area.x + area.width - inner.x - inner.width;
  const int bottom = area.y + area.height - inner.y - inner.height;
  return left >= 0 && top >= 0 && right >= 0 && bottom >= 0 && std::abs(left - right) <= 1 &&
         std::abs(top - bottom) <= 1;
}

// The window shown whole and centred on an area of the screen, at the scale
// that fits it, or exactly as laid out where it fits as it is.
bool FitsCentred(const ProgramSession& s, int x, int y, int width, int height) {
  const double scale = std::min(1.0, std::min(width / 763.0, height / 716.0));
  const auto window = s.ProgramWindow();
  if (!window) return false;
  const bool sized = scale == 1.0 ? window->width == 763 && window->height == 716
                                  : window->width >= 763 * scale - 8 && window->height >= 716 * scale - 8;
  return sized && CentredIn({window->x, window->y, window->width, window->height}, {x, y, width, height});
}

// Waits until the program places its window where the server shows it (its
// frame's extents on the accessibility bus are the window's geometry), so
// that a click aimed by those extents lands where it was aimed: a window
// just moved is somewhere else to a program that has not yet been told.
::testing::AssertionResult KnowsWhereItIs(ProgramSession& s) {
  std::optional<e2e::WindowGeometry> window;
  e2e::Node frame;
  const bool placed = XvfbServer::WaitFor([&] {
    window = s.ProgramWindow();
    frame = s.Find({{"role", "frame"}});
    const e2e::Extents& e = frame.extents;
    return window && frame.found && e.x == window->x && e.y == window->y && e.width == window->width &&
           e.height == window->height;
  });
  if (placed) return ::testing::AssertionSuccess();
  const e2e::Extents& e = frame.extents;
  return ::testing::AssertionFailure() << "the program places its window at " << e.x << "," << e.y << " " << e.width
                                       << "x" << e.height << ", the server at "
                                       << (window ? std::to_string(window->x) + "," + std::to_string(window->y) + " " +
                                                        std::to_string(window->width) + "x" +
                                                        std::to_string(window->height)
                                                  : std::string("nowhere"));
}

struct SmallScreen {
  int width;
  int height;
};

std::ostream& operator<<(std::ostream& out, const SmallScreen& c) { return out << c.width << "x" << c.height; }

class SmallScreenTest : public ::testing::TestWithParam<SmallScreen> {};

TEST_P(SmallScreenTest, TheWholeWindowIsShownScaledDownAndWorks) {
  const SmallScreen& screen = GetParam();
  ProgramSession::Options options;
  options.labMode = false;  // and no larger mode either
  options.server.width = screen.width;
  options.server.height = screen.height;
  ProgramSession s(options);
  s.Start();
  EXPECT_TRUE(s.ScreenIs(screen.width, screen.height));
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return FitsCentred(s, 0, 0, screen.width, screen.height); }));
  const std::optional<e2e::WindowGeometry> window = s.ProgramWindow();
  ASSERT_TRUE(window);
  // Scaled, not cut: the same shape.
  EXPECT_NEAR(double(window->width) / window->height, 763.0 / 716.0, 0.01);

  ASSERT_TRUE(KnowsWhereItIs(s));
  EXPECT_TRUE(EveryControlWithin(s, *window));
  e2e::ChooseShortestRun(s);
  e2e::RightAnswerAttempt(s);
  s.Click(e2e::Button(kExit));
  EXPECT_TRUE(ExitedWith(s.WaitForExit(), 0));
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenTest,
                         ::testing::Values(SmallScreen{800, 600}, SmallScreen{1024, 600}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// What the maximise button of the frame asks of the window manager.
void Maximise(const std::string& name, unsigned long window) {
  Display* display = XOpenDisplay(name.c_str());
  ASSERT_TRUE(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 1;  // a normal application
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XCloseDisplay(display);
}

// Round trips that show a client has handled everything sent to it before.
class RoundTrips {
 public:
  explicit RoundTrips(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
    if (!display_) return;
    root_ = DefaultRootWindow(display_);
    // Where Qt sends its answers to pings.
    XSelectInput(display_, root_, StructureNotifyMask);
  }
  ~RoundTrips() {
    if (display_) XCloseDisplay(display_);
  }
  RoundTrips(const RoundTrips&) = delete;
  RoundTrips& operator=(const RoundTrips&) = delete;

  // _NET_WM_PING, which Qt answers from its event loop when it comes to it.
  bool Ping(unsigned long window) {
    if (!display_) return false;
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
    const long token = ++pings_;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = token;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display_, window, False, NoEventMask, &event);
    return Await([&](const XEvent& e) {
      return e.type == ClientMessage && e.xclient.window == root_ && e.xclient.message_type == protocols &&
             e.xclient.data.l[0] == static_cast<long>(ping) && e.xclient.data.l[1] == token;
    });
  }

  // _NET_REQUEST_FRAME_EXTENTS for a window of our own, never mapped, which
  // the window manager answers by setting the property on it.
  bool AskWindowManager() {
    if (!display_) return false;
    const Atom request = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
    const Window unmapped = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, unmapped, PropertyChangeMask);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = unmapped;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    const bool answered = Await([&](const XEvent& e) {
      return e.type == PropertyNotify && e.xproperty.window == unmapped && e.xproperty.atom == extents;
    });
    XDestroyWindow(display_, unmapped);
    XFlush(display_);
    return answered;
  }

 private:
  bool Await(const std::function<bool(const XEvent&)>& answer) {
    XFlush(display_);
    return XvfbServer::WaitFor([&] {
      while (XPending(display_) > 0) {
        XEvent e{};
        XNextEvent(display_, &e);
        if (answer(e)) return true;
      }
      return false;
    });
  }

  Display* display_;
  Window root_ = 0;
  long pings_ = 0;
};

// A window manager frames the window only once it is shown; the frame, title
// bar included, must fit the small screen too.
TEST(WindowManagerTest, TheFramedWindowFitsASmallScreen) {
  ProgramSession::Options options;
  options.labMode = false;
  options.server.width = 800;
  options.server.height = 600;
  std::optional<e2e::WindowManager> manager;
  options.prepare = [&](XvfbServer& server) { manager.emplace(server, e2e::NewTestDirectory("home")); };
  ProgramSession s(options);
  s.Start();
  std::optional<e2e::WindowGeometry> window;
  const auto framedFits = [&] {
    window = s.ProgramWindow();
    if (!window || window->frame[2] == 0) return false;
    const auto [left, right, top, bottom] = window->frame;
    return CentredIn({window->x - left, window->y - top, window->width + left + right, window->height + top + bottom},
                     {0, 0, 800, 600});
  };
  EXPECT_TRUE(XvfbServer::WaitFor(framedFits)) << (window ? std::to_string(window->y) : "no window");
  ASSERT_TRUE(window);
  ASSERT_TRUE(KnowsWhereItIs(s));
  EXPECT_TRUE(EveryControlWithin(s, *window));
  e2e::ChooseShortestRun(s);
  e2e::RightAnswerAttempt(s);

  // Maximised by the user, it stays so: the new frame is no cause to fit it.
  Maximise(s.xvfb().display(), window->id);
  const auto maximised = [&] {
    window = s.ProgramWindow();
    return window && window->width >= 790;
  };
  EXPECT_TRUE(XvfbServer::WaitFor(maximised));
  // Whatever the new frame makes the program do is on the screen once the
  // window manager has done all of the maximising, the program has handled
  // what it was told of it (a ping) and what it queued on it (a question
  // through the accessibility layer, queued after it) and sent out what it
  // asked for (a second ping), and the window manager has done that too.
  RoundTrips roundTrips(s.xvfb().display());
  ASSERT_TRUE(roundTrips.AskWindowManager());
  ASSERT_TRUE(roundTrips.Ping(window->id));
  EXPECT_TRUE(s.Find(e2e::Button(kStart)).found);
  ASSERT_TRUE(roundTrips.Ping(window->id));
  ASSERT_TRUE(roundTrips.AskWindowManager());
  EXPECT_TRUE(maximised()) << (window ? std::to_string(window->width) : "no window");

  s.Click(e2e::Button(kExit));
  EXPECT_TRUE(ExitedWith(s.WaitForExit(), 0));
}

// The user switches to a smaller mode while the laboratory runs, and back.
TEST(ScreenChangeTest, TheWindowIsFittedAndCentredAgain) {
  ProgramSession s;
  s.Start();
  ASSERT_TRUE(XvfbServer::WaitFor([&] { return FitsCentred(s, 0, 0, 1024, 768); }));
  const e2e::ModeLine small = e2e::MakeModeLine(800, 600);
  ASSERT_TRUE(s.xvfb().AddMode(small));
  s.xvfb().Xrandr({"--output", s.xvfb().OutputName(), "--mode", small.name});
  ASSERT_TRUE(XvfbServer::WaitFor([&] { return s.ScreenIs(800, 600); }));
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return FitsCentred(s, 0, 0, 800, 600); }));
  const auto window = s.ProgramWindow();
  ASSERT_TRUE(window);
  ASSERT_TRUE(KnowsWhereItIs(s));
  EXPECT_TRUE(EveryControlWithin(s, *window));
  e2e::ChooseShortestRun(s);
  e2e::RightAnswerAttempt(s);

  s.xvfb().Xrandr({"--output", s.xvfb().OutputName(), "--mode", e2e::MakeModeLine(1024, 768).name});
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return FitsCentred(s, 0, 0, 1024, 768); }));
  ASSERT_TRUE(KnowsWhereItIs(s));
  s.Click(e2e::Button(kExit));
  EXPECT_TRUE(ExitedWith(s.WaitForExit(), 0));
  EXPECT_TRUE(s.ScreenIs(1280, 1024));
}

// A panel takes part of the screen (the window manager says so in
// _NET_WORKAREA): the window keeps to the rest, and takes the whole screen
// again once the panel has gone.
TEST(ScreenChangeTest, TheWindowKeepsOutOfThePanels) {
  ProgramSession s;
  s.Start();
  ASSERT_TRUE(XvfbServer::WaitFor([&] { return FitsCentred(s, 0, 0, 1024, 768); }));
  const auto workArea = [&](const std::string& area) {
    const e2e::CommandResult set =
        s.xvfb().Run({"xprop", "-root", "-format", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", area});
    ASSERT_EQ(set.exitCode, 0) << set.output;
  };
  workArea("0,40,1024,680");
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return FitsCentred(s, 0, 40, 1024, 680); }));
  const auto window = s.ProgramWindow();
  ASSERT_TRUE(window);
  ASSERT_TRUE(KnowsWhereItIs(s));
  EXPECT_TRUE(EveryControlWithin(s, *window));
  workArea("0,0,1024,768");
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return FitsCentred(s, 0, 0, 1024, 768); }));
  ASSERT_EQ(kill(s.pid(), SIGTERM), 0);
  EXPECT_TRUE(ExitedWith(s.WaitForExit(), 0));
}

// ---------------------------------------------------------------------------
// No display

struct NoDisplayCase {
  const char* label;
  std::vector<std::string> env;  // besides DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed
  const char* says;              // what follows "pendulum-lab: не удаётся подключиться "; %s: the display
  bool serverGone = false;       // DISPLAY names a server that has gone
};

std::ostream& operator<<(std::ostream& out, const NoDisplayCase& c) { return out << c.label; }

// What an X server killed outright leaves: its socket, with nobody behind
// it (a stopped server's number would be taken again at once by the next
// one, so it is one far from theirs).
class GoneServer {
 public:
  GoneServer() : socket_(60000, false) {}
  const std::string& display() const { return socket_.display(); }

 private:
  e2e::DisplaySocket socket_;
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayTest, SaysSoInOneLineAndExitsWithOne) {
  const NoDisplayCase& c = GetParam();
  // The watchdog, had it been started, would come back to this process.
  e2e::EndDescendantsOnTermination();
  std::vector<std::string> changes{"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"};
  std::string says = c.says;
  std::optional<GoneServer> gone;
  if (c.serverGone) {
    gone.emplace();
    changes.push_back("DISPLAY=" + gone->display());
    says.replace(says.find("%s"), 2, gone->display());
  }
  changes.insert(changes.end(), c.env.begin(), c.env.end());
  const ProgramRun run = e2e::RunProgram(e2e::ChangedEnvironment(changes));
  EXPECT_TRUE(ExitedWith(run.status, 1)) << Describe(run);
  EXPECT_EQ(run.output, "pendulum-lab: не удаётся подключиться " + says + "\n");
  EXPECT_TRUE(NoWatchdogLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Displays, NoDisplayTest,
    ::testing::Values(
        NoDisplayCase{"Unset", {}, "к дисплею X11: не задана переменная DISPLAY"},
        NoDisplayCase{"NoServer",
                      {"DISPLAY=:65000"},
                      "к дисплею \":65000\": X-сервер не найден, не отвечает или не даёт доступа"},
        NoDisplayCase{"ServerGone", {}, "к дисплею \"%s\": X-сервер не найден, не отвечает или не даёт доступа", true},
        NoDisplayCase{"BadName", {"DISPLAY=nowhere:x"}, "к дисплею \"nowhere:x\": неверное имя дисплея"},
        NoDisplayCase{"NeitherX11NorWayland",
                      {"DISPLAY=:65000", "WAYLAND_DISPLAY=/nonexistent/wayland-9"},
                      "к дисплею \":65000\": X-сервер не найден, не отвечает или не даёт доступа; "
                      "к дисплею Wayland \"/nonexistent/wayland-9\": композитор не найден или не отвечает"},
        NoDisplayCase{"AskedForXcb",
                      {"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=/nonexistent/wayland-9"},
                      "к дисплею X11: не задана переменная DISPLAY"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
