#include "shell/display_apply.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <variant>
#include <memory>
#include <utility>

// Xlib's macros (None, Status, Bool …) clash with Qt's names: after Qt.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace shell {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
struct ResourcesFree {
  void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
};
struct OutputFree {
  void operator()(XRROutputInfo* output) const { XRRFreeOutputInfo(output); }
};
struct CrtcFree {
  void operator()(XRRCrtcInfo* crtc) const { XRRFreeCrtcInfo(crtc); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;
using ResourcesPtr = std::unique_ptr<XRRScreenResources, ResourcesFree>;
using OutputPtr = std::unique_ptr<XRROutputInfo, OutputFree>;
using CrtcPtr = std::unique_ptr<XRRCrtcInfo, CrtcFree>;

DisplayPtr OpenDisplay() {
  const std::optional<std::string> name = X11DisplayName();
  if (!name) return nullptr;
  return DisplayPtr(XOpenDisplay(name->c_str()));
}

// XRRGetScreenResourcesCurrent needs RandR 1.3. The core query comes first:
// libXrandr keeps (and leaks) state for a display that turns out to lack it.
bool HasRandr13(Display* display) {
  int opcode = 0;
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  return XQueryExtension(display, RANDR_NAME, &opcode, &eventBase, &errorBase) &&
         XRRQueryExtension(display, &eventBase, &errorBase) &&
         XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 3));
}

// Xlib's default handler ends the program on any error. While a trap lives,
// errors on its display are counted instead; others go to the old handler.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) {
    trapped_ = display;
    errors_ = 0;
    previous_ = XSetErrorHandler(&ErrorTrap::Handle);
  }
  ~ErrorTrap() {
    XSetErrorHandler(previous_);
    trapped_ = nullptr;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Whether anything sent since the last call was refused; waits for the
  // server to have answered it all.
  bool Failed() {
    XSync(trapped_, False);
    const bool failed = errors_ > 0;
    errors_ = 0;
    return failed;
  }

 private:
  static int Handle(Display* display, XErrorEvent* event) {
    if (display == trapped_) {
      ++errors_;
      return 0;
    }
    return previous_ ? previous_(display, event) : 0;
  }

  static inline Display* trapped_ = nullptr;
  static inline int errors_ = 0;
  static inline XErrorHandler previous_ = nullptr;
};

class ServerGrab {
 public:
  explicit ServerGrab(Display* display) : display_(display) { XGrabServer(display_); }
  ~ServerGrab() {
    XSync(display_, False);
    XUngrabServer(display_);
    XSync(display_, False);
  }
  ServerGrab(const ServerGrab&) = delete;
  ServerGrab& operator=(const ServerGrab&) = delete;

 private:
  Display* display_;
};

std::optional<ScreenSize> ToScreenSize(long width, long height) {
  constexpr long kMax = std::numeric_limits<std::int16_t>::max();
  if (width <= 0 || height <= 0 || width > kMax || height > kMax) return std::nullopt;
  return ScreenSize{static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
}

// The root window's geometry is a round trip; Xlib's DisplayWidth is only
// what the server said when the connection opened.
bool RootSize(Display* display, Window root, int* width, int* height) {
  Window rootReturn = 0;
  int x = 0;
  int y = 0;
  unsigned w = 0;
  unsigned h = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (!XGetGeometry(display, root, &rootReturn, &x, &y, &w, &h, &border, &depth)) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// Xlib keeps the screen's millimetres from the start of the connection; the
// server's notices of later changes, our own ones included, bring them up to
// date.
void FollowScreenChanges(Display* display, Window root) {
  XRRSelectInput(display, root, RRScreenChangeNotifyMask);
}

void CatchUpWithScreenChanges(Display* display) {
  XSync(display, False);
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    XRRUpdateConfiguration(&event);
  }
}


struct PanningFree {
  void operator()(XRRPanning* panning) const { XRRFreePanning(panning); }
};

Panning ReadPanning(Display* display, XRRScreenResources* resources, RRCrtc crtc) {
  // A server without panning answers with zeros.
  std::unique_ptr<XRRPanning, PanningFree> p(XRRGetPanning(display, resources, crtc));
  if (!p) return {};
  return Panning{p->left,        p->top,        p->width,       p->height,       p->track_left,
                 p->track_top,   p->track_width, p->track_height, p->border_left, p->border_top,
                 p->border_right, p->border_bottom};
}

double RefreshRate(const XRRModeInfo& mode) {
  double lines = mode.vTotal;
  if (mode.modeFlags & RR_DoubleScan) lines *= 2;
  if (mode.modeFlags & RR_Interlace) lines /= 2;
  if (mode.hTotal == 0 || lines == 0) return 0;
  return static_cast<double>(mode.dotClock) / (mode.hTotal * lines);
}

// Everything the plan is made from, in one read.
std::optional<DisplayState> ReadState(Display* display, Window root, XRRScreenResources* resources) {
  CatchUpWithScreenChanges(display);
  int width = 0;
  int height = 0;
  if (!RootSize(display, root, &width, &height)) return std::nullopt;
  const int screen = DefaultScreen(display);
  DisplayState state;
  ScreenLayout& layout = state.layout;
  layout.width = static_cast<std::uint32_t>(width);
  layout.height = static_cast<std::uint32_t>(height);
  layout.widthMm = static_cast<std::uint32_t>(std::max(0, DisplayWidthMM(display, screen)));
  layout.heightMm = static_cast<std::uint32_t>(std::max(0, DisplayHeightMM(display, screen)));
  layout.primary = static_cast<std::uint32_t>(XRRGetOutputPrimary(display, root));
  for (int i = 0; i < resources->ncrtc; ++i) {
    CrtcPtr crtc(XRRGetCrtcInfo(display, resources, resources->crtcs[i]));
    if (!crtc) return std::nullopt;
    CrtcLayout entry;
    entry.crtc = static_cast<std::uint32_t>(resources->crtcs[i]);
    entry.mode = static_cast<std::uint32_t>(crtc->mode);
    entry.x = crtc->x;
    entry.y = crtc->y;
    entry.rotation = crtc->rotation;
    entry.width = crtc->width;
    entry.height = crtc->height;
    for (int o = 0; o < crtc->noutput; ++o) entry.outputs.push_back(static_cast<std::uint32_t>(crtc->outputs[o]));
    if (entry.mode != 0) entry.panning = ReadPanning(display, resources, resources->crtcs[i]);
    layout.crtcs.push_back(std::move(entry));
  }
  for (int i = 0; i < resources->noutput; ++i) {
    OutputPtr output(XRRGetOutputInfo(display, resources, resources->outputs[i]));
    if (!output) return std::nullopt;
    OutputInfo& entry = state.outputs.emplace_back();
    entry.id = static_cast<std::uint32_t>(resources->outputs[i]);
    entry.name.assign(output->name, static_cast<std::size_t>(output->nameLen));
    entry.connected = output->connection == RR_Connected;
    entry.crtc = static_cast<std::uint32_t>(output->crtc);
    entry.modes.assign(output->modes, output->modes + output->nmode);
    entry.preferred = static_cast<std::size_t>(std::max(0, output->npreferred));
  }
  for (int i = 0; i < resources->nmode; ++i) {
    const XRRModeInfo& mode = resources->modes[i];
    state.modes.push_back({static_cast<std::uint32_t>(mode.id), mode.width, mode.height, RefreshRate(mode)});
  }
  int minWidth = 0;
  int minHeight = 0;
  int maxWidth = 0;
  int maxHeight = 0;
  if (XRRGetScreenSizeRange(display, root, &minWidth, &minHeight, &maxWidth, &maxHeight)) {
    state.sizes = {static_cast<std::uint32_t>(minWidth), static_cast<std::uint32_t>(minHeight),
                   static_cast<std::uint32_t>(maxWidth), static_cast<std::uint32_t>(maxHeight)};
  }
  return state;
}

// One read or change of the layout, on a connection of its own and under a
// server grab, so that nobody changes the layout between reading and setting.
struct Session {
  Display* display;
  Window root;
  XRRScreenResources* resources;
  ErrorTrap& trap;
  DisplayState now;  // as read at the start
};

// Runs `work` in a session; false if there is none (no X11, no RandR 1.3).
bool InSession(const std::function<void(Session&)>& work) {
  DisplayPtr display = OpenDisplay();
  if (!display) return false;
  Display* dpy = display.get();
  if (!HasRandr13(dpy)) return false;
  const Window root = DefaultRootWindow(dpy);
  ErrorTrap trap(dpy);
  FollowScreenChanges(dpy, root);
  ServerGrab grab(dpy);
  ResourcesPtr resources(XRRGetScreenResourcesCurrent(dpy, root));
  if (!resources) return false;
  std::optional<DisplayState> now = ReadState(dpy, root, resources.get());
  if (!now) return false;
  Session session{dpy, root, resources.get(), trap, std::move(*now)};
  work(session);
  return true;
}

// One request; false if the server refused it.
bool Send(Session& session, const Step& step) {
  Display* dpy = session.display;
  if (const auto* set = std::get_if<SetCrtc>(&step)) {
    const CrtcLayout& to = set->to;
    std::vector<RROutput> outputs(to.outputs.begin(), to.outputs.end());
    const Status status =
        XRRSetCrtcConfig(dpy, session.resources, to.crtc, CurrentTime, to.x, to.y, to.mode, to.rotation,
                         outputs.empty() ? nullptr : outputs.data(), static_cast<int>(outputs.size()));
    return !session.trap.Failed() && status == RRSetConfigSuccess;
  }
  if (const auto* size = std::get_if<SetScreenSize>(&step)) {
    XRRSetScreenSize(dpy, session.root, static_cast<int>(size->width), static_cast<int>(size->height),
                     static_cast<int>(size->widthMm), static_cast<int>(size->heightMm));
  } else if (const auto* primary = std::get_if<SetPrimary>(&step)) {
    XRRSetOutputPrimary(dpy, session.root, primary->output);
  } else if (const auto* pan = std::get_if<SetPanning>(&step)) {
    const Panning& p = pan->panning;
    XRRPanning request{};
    request.left = p.left;
    request.top = p.top;
    request.width = p.width;
    request.height = p.height;
    request.track_left = p.trackLeft;
    request.track_top = p.trackTop;
    request.track_width = p.trackWidth;
    request.track_height = p.trackHeight;
    request.border_left = p.borderLeft;
    request.border_top = p.borderTop;
    request.border_right = p.borderRight;
    request.border_bottom = p.borderBottom;
    const Status status = XRRSetPanning(dpy, session.resources, pan->crtc, &request);
    return !session.trap.Failed() && status == RRSetConfigSuccess;
  }
  return !session.trap.Failed();
}

// Takes the screen from `now` to `next`, stopping at the first request the
// server refuses.
bool Apply(Session& session, const ScreenLayout& now, const ScreenLayout& next) {
  const std::optional<std::vector<Step>> steps = Steps(now, next, session.now.sizes);
  if (!steps) return false;
  return std::all_of(steps->begin(), steps->end(), [&](const Step& step) { return Send(session, step); });
}

// Whatever the server refuses, the screen is put back as it was, as far as
// the server lets it.
bool ApplyOrRollBack(Session& session, const ScreenLayout& next) {
  if (Apply(session, session.now.layout, next)) return true;
  if (const std::optional<DisplayState> reached = ReadState(session.display, session.root, session.resources)) {
    Apply(session, reached->layout, session.now.layout);
  }
  return false;
}

// The switch itself, within a session; the layout switched to, nullopt
// where it stayed as it was.
std::optional<ScreenLayout> SetScreenResolution(Session& session, std::int16_t width, std::int16_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const std::optional<ScreenLayout> next =
      SwitchedLayout(session.now, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (next && ApplyOrRollBack(session, *next)) return next;
  return std::nullopt;
}

// Without RandR there is only the root window's size, and nothing to switch.
std::optional<SavedScreen> FoundWithoutRandr() {
  DisplayPtr display = OpenDisplay();
  if (!display) return std::nullopt;
  int width = 0;
  int height = 0;
  if (!RootSize(display.get(), DefaultRootWindow(display.get()), &width, &height)) return std::nullopt;
  const std::optional<ScreenSize> size = ToScreenSize(width, height);
  if (!size) return std::nullopt;
  return SavedScreen{*size, std::string(), std::nullopt};
}

}  // namespace

std::optional<std::string> X11DisplayName() {
  // qGuiApp is a plain cast of any QCoreApplication.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
      if (Display* display = x11->display()) return std::string(DisplayString(display));
    }
  }
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return std::nullopt;
  return std::string(name);
}

std::optional<SavedScreen> SaveAndSwitch(std::int16_t width, std::int16_t height,
                                         const std::function<void(const SavedScreen&)>& found,
                                         ScreenSize* reached) {
  std::optional<SavedScreen> saved;
  const bool read = InSession([&](Session& session) {
    saved = Found(session.now);
    if (!saved) return;
    found(*saved);
    if (reached) *reached = saved->size;
    if (const std::optional<ScreenLayout> next = SetScreenResolution(session, width, height); next && reached) {
      DisplayState after = session.now;
      after.layout = *next;
      if (const std::optional<SavedScreen> now = Found(after)) *reached = now->size;
    }
  });
  if (!read) {
    saved = FoundWithoutRandr();
    if (saved) found(*saved);
    if (saved && reached) *reached = saved->size;
  }
  return saved;
}

void RestoreScreen(const SavedScreen& saved) {
  InSession([&](Session& session) {
    for (const ScreenLayout& plan : RestorePlans(session.now, saved)) {
      if (ApplyOrRollBack(session, plan)) return;
    }
  });
}

}  // namespace shell
