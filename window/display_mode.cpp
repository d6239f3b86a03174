#include "window/display_mode.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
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

constexpr double kMmPerInch = 25.4;
constexpr double kFallbackDpi = 96.0;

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

bool IsSideways(Rotation rotation) { return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0; }

const XRRModeInfo* FindModeInfo(const XRRScreenResources& resources, RRMode id) {
  for (int i = 0; i < resources.nmode; ++i) {
    if (resources.modes[i].id == id) return &resources.modes[i];
  }
  return nullptr;
}

double RefreshRate(const XRRModeInfo& mode) {
  double lines = mode.vTotal;
  if (mode.modeFlags & RR_DoubleScan) lines *= 2;
  if (mode.modeFlags & RR_Interlace) lines /= 2;
  if (mode.hTotal == 0 || lines == 0) return 0;
  return static_cast<double>(mode.dotClock) / (mode.hTotal * lines);
}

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

std::optional<ScreenLayout> ReadLayout(Display* display, Window root, XRRScreenResources* resources) {
  CatchUpWithScreenChanges(display);
  int width = 0;
  int height = 0;
  if (!RootSize(display, root, &width, &height)) return std::nullopt;
  const int screen = DefaultScreen(display);
  ScreenLayout layout;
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
    layout.crtcs.push_back(std::move(entry));
  }
  return layout;
}

// One read or change of the layout, on a connection of its own and under a
// server grab, so that nobody changes the layout between reading and setting.
struct Session {
  Display* display;
  Window root;
  XRRScreenResources* resources;
  ErrorTrap& trap;
  ScreenLayout now;  // as read at the start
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
  std::optional<ScreenLayout> now = ReadLayout(dpy, root, resources.get());
  if (!now) return false;
  Session session{dpy, root, resources.get(), trap, std::move(*now)};
  work(session);
  return true;
}

// The output the switch acts on: the primary one, else the first connected
// one; either with a lit CRTC. `crtc` indexes the session's layout.
struct Target {
  std::string name;
  std::size_t crtc = 0;
};

std::optional<Target> TakeOutput(const Session& session, RROutput id) {
  OutputPtr output(XRRGetOutputInfo(session.display, session.resources, id));
  if (!output || output->connection != RR_Connected || output->crtc == 0) return std::nullopt;
  for (std::size_t i = 0; i < session.now.crtcs.size(); ++i) {
    const CrtcLayout& crtc = session.now.crtcs[i];
    if (crtc.crtc == output->crtc && crtc.mode != 0) {
      return Target{std::string(output->name, static_cast<std::size_t>(output->nameLen)), i};
    }
  }
  return std::nullopt;
}

std::optional<Target> FindTarget(const Session& session) {
  if (session.now.primary != 0) {
    if (auto target = TakeOutput(session, session.now.primary)) return target;
  }
  for (int i = 0; i < session.resources->noutput; ++i) {
    if (auto target = TakeOutput(session, session.resources->outputs[i])) return target;
  }
  return std::nullopt;
}

// The mode to show width × height on a CRTC, one that all its outputs have;
// 0 if there is none.
RRMode ChooseMode(const Session& session, const CrtcLayout& crtc, unsigned width, unsigned height) {
  std::vector<OutputPtr> outputs;
  for (const std::uint32_t id : crtc.outputs) {
    OutputPtr output(XRRGetOutputInfo(session.display, session.resources, id));
    if (!output) return 0;
    outputs.push_back(std::move(output));
  }
  if (outputs.empty()) return 0;
  const auto offeredByAll = [&](RRMode id) {
    return std::all_of(outputs.begin() + 1, outputs.end(), [id](const OutputPtr& output) {
      return std::find(output->modes, output->modes + output->nmode, id) != output->modes + output->nmode;
    });
  };
  const XRROutputInfo& first = *outputs.front();
  const bool sideways = IsSideways(crtc.rotation);
  const XRRModeInfo* current = FindModeInfo(*session.resources, crtc.mode);
  const double currentRate = current ? RefreshRate(*current) : 0;
  RRMode best = 0;
  bool bestPreferred = false;
  double bestDistance = 0;
  double bestRate = 0;
  for (int i = 0; i < first.nmode; ++i) {
    const RRMode id = first.modes[i];
    const XRRModeInfo* mode = FindModeInfo(*session.resources, id);
    if (!mode || !offeredByAll(id)) continue;
    const unsigned shownWidth = sideways ? mode->height : mode->width;
    const unsigned shownHeight = sideways ? mode->width : mode->height;
    if (shownWidth != width || shownHeight != height) continue;
    if (id == crtc.mode) return id;
    const bool preferred = i < first.npreferred;
    const double rate = RefreshRate(*mode);
    const double distance = std::abs(rate - currentRate);
    const bool better = best == 0 || (preferred && !bestPreferred) ||
                        (preferred == bestPreferred &&
                         (distance < bestDistance || (distance == bestDistance && rate > bestRate)));
    if (better) {
      best = id;
      bestPreferred = preferred;
      bestDistance = distance;
      bestRate = rate;
    }
  }
  return best;
}

struct SizeRange {
  int minWidth = 0;
  int minHeight = 0;
  int maxWidth = std::numeric_limits<int>::max();
  int maxHeight = std::numeric_limits<int>::max();
};

SizeRange ScreenSizeRange(const Session& session) {
  SizeRange range;
  if (!XRRGetScreenSizeRange(session.display, session.root, &range.minWidth, &range.minHeight, &range.maxWidth,
                             &range.maxHeight)) {
    return SizeRange{};
  }
  return range;
}

// Millimetres for a new number of pixels at the same DPI.
std::uint32_t ScaledMm(std::uint32_t mm, std::uint32_t pixels, std::uint32_t newPixels) {
  if (newPixels == pixels) return mm;
  const double perPixel = mm > 0 && pixels > 0 ? double(mm) / pixels : kMmPerInch / kFallbackDpi;
  // The server refuses a size of 0 mm.
  return static_cast<std::uint32_t>(std::max(1L, std::lround(newPixels * perPixel)));
}

bool ShowsTheSameArea(const CrtcLayout& a, const CrtcLayout& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The layout with the target switched to width × height, and with it every
// output that mirrors it and has such a mode, so that a projector showing
// the monitor's picture shows all of the window; the screen just holds every
// lit CRTC at the same DPI. nullopt if the target has no mode of the size.
// An output already showing the size changes nothing at all.
std::optional<ScreenLayout> SwitchedLayout(const Session& session, const Target& target, unsigned width,
                                           unsigned height) {
  const CrtcLayout& old = session.now.crtcs[target.crtc];
  const RRMode mode = ChooseMode(session, old, width, height);
  if (mode == 0) return std::nullopt;
  if (mode == old.mode) return session.now;
  ScreenLayout next = session.now;
  for (std::size_t i = 0; i < next.crtcs.size(); ++i) {
    CrtcLayout& crtc = next.crtcs[i];
    if (crtc.mode == 0 || !ShowsTheSameArea(crtc, old)) continue;
    const RRMode chosen = i == target.crtc ? mode : ChooseMode(session, crtc, width, height);
    if (chosen == 0) continue;
    crtc.mode = static_cast<std::uint32_t>(chosen);
    crtc.width = width;
    crtc.height = height;
  }

  const SizeRange range = ScreenSizeRange(session);
  long screenWidth = range.minWidth;
  long screenHeight = range.minHeight;
  for (const CrtcLayout& crtc : next.crtcs) {
    if (crtc.mode == 0) continue;
    screenWidth = std::max(screenWidth, long(crtc.x) + long(crtc.width));
    screenHeight = std::max(screenHeight, long(crtc.y) + long(crtc.height));
  }
  next.width = static_cast<std::uint32_t>(screenWidth);
  next.height = static_cast<std::uint32_t>(screenHeight);
  next.widthMm = ScaledMm(session.now.widthMm, session.now.width, next.width);
  next.heightMm = ScaledMm(session.now.heightMm, session.now.height, next.height);
  return next;
}

bool Fits(const CrtcLayout& crtc, std::uint32_t width, std::uint32_t height) {
  return crtc.mode == 0 || (long(crtc.x) + long(crtc.width) <= long(width) &&
                            long(crtc.y) + long(crtc.height) <= long(height));
}

// Takes the screen from `now` to `next`. Stops at the first request the
// server refuses and says so.
bool Apply(Session& session, const ScreenLayout& now, const ScreenLayout& next) {
  if (now == next) return true;
  std::vector<CrtcLayout> crtcs;  // as they are at each moment
  for (const CrtcLayout& to : next.crtcs) {
    const auto from = std::find_if(now.crtcs.begin(), now.crtcs.end(),
                                   [&](const CrtcLayout& crtc) { return crtc.crtc == to.crtc; });
    if (from == now.crtcs.end()) return false;
    crtcs.push_back(*from);
  }
  Display* dpy = session.display;
  const auto setCrtc = [&](CrtcLayout& crtc, const CrtcLayout& to) {
    std::vector<RROutput> outputs(to.outputs.begin(), to.outputs.end());
    const Status status =
        XRRSetCrtcConfig(dpy, session.resources, to.crtc, CurrentTime, to.x, to.y, to.mode, to.rotation,
                         outputs.empty() ? nullptr : outputs.data(), static_cast<int>(outputs.size()));
    if (session.trap.Failed() || status != RRSetConfigSuccess) return false;
    crtc = to;
    return true;
  };
  ScreenLayout screen = now;  // its size, as it is at each moment
  const auto resize = [&](std::uint32_t width, std::uint32_t height, std::uint32_t widthMm,
                          std::uint32_t heightMm) {
    if (width == screen.width && height == screen.height && widthMm == screen.widthMm &&
        heightMm == screen.heightMm) {
      return true;
    }
    XRRSetScreenSize(dpy, session.root, static_cast<int>(width), static_cast<int>(height),
                     static_cast<int>(widthMm), static_cast<int>(heightMm));
    if (session.trap.Failed()) return false;
    screen.width = width;
    screen.height = height;
    screen.widthMm = widthMm;
    screen.heightMm = heightMm;
    return true;
  };

  // The screen must hold every lit CRTC at every moment: it grows first as
  // far as either layout needs and the server allows, then the CRTCs change,
  // then it takes its final size. A CRTC that would not fit meanwhile, goes
  // off or changes outputs (an output is on one CRTC at a time) is turned off
  // first.
  const SizeRange range = ScreenSizeRange(session);
  const std::uint32_t midWidth =
      std::min<std::uint32_t>(std::max(now.width, next.width), static_cast<std::uint32_t>(range.maxWidth));
  const std::uint32_t midHeight =
      std::min<std::uint32_t>(std::max(now.height, next.height), static_cast<std::uint32_t>(range.maxHeight));
  for (std::size_t i = 0; i < crtcs.size(); ++i) {
    const CrtcLayout& to = next.crtcs[i];
    CrtcLayout& crtc = crtcs[i];
    if (crtc == to || crtc.mode == 0) continue;
    if (to.mode == 0 || crtc.outputs != to.outputs || !Fits(crtc, midWidth, midHeight)) {
      CrtcLayout off;
      off.crtc = crtc.crtc;
      if (!setCrtc(crtc, off)) return false;
    }
  }
  if (!resize(midWidth, midHeight, ScaledMm(now.widthMm, now.width, midWidth),
              ScaledMm(now.heightMm, now.height, midHeight))) {
    return false;
  }
  for (std::size_t i = 0; i < crtcs.size(); ++i) {
    const CrtcLayout& to = next.crtcs[i];
    if (crtcs[i] != to && to.mode != 0 && !setCrtc(crtcs[i], to)) return false;
  }
  if (!resize(next.width, next.height, next.widthMm, next.heightMm)) return false;
  if (next.primary != now.primary) {
    XRRSetOutputPrimary(dpy, session.root, next.primary);
    if (session.trap.Failed()) return false;
  }
  return true;
}

// Whatever the server refuses, the screen is put back as it was, as far as
// the server lets it.
bool ApplyOrRollBack(Session& session, const ScreenLayout& next) {
  if (Apply(session, session.now, next)) return true;
  if (const std::optional<ScreenLayout> reached = ReadLayout(session.display, session.root, session.resources)) {
    Apply(session, *reached, session.now);
  }
  return false;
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

std::optional<ScreenSize> CurrentScreenSize() {
  std::optional<SavedScreen> saved = SaveScreen();
  if (!saved) return std::nullopt;
  return saved->size;
}

namespace {

std::optional<SavedScreen> Found(const Session& session, const std::optional<Target>& target) {
  const std::optional<ScreenSize> size =
      target ? ToScreenSize(session.now.crtcs[target->crtc].width, session.now.crtcs[target->crtc].height)
             : ToScreenSize(session.now.width, session.now.height);
  if (!size) return std::nullopt;
  return SavedScreen{*size, target ? target->name : std::string(), session.now};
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

void Switch(Session& session, const Target& target, std::int16_t width, std::int16_t height) {
  if (width <= 0 || height <= 0) return;
  const std::optional<ScreenLayout> next =
      SwitchedLayout(session, target, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (next) ApplyOrRollBack(session, *next);
}

}  // namespace

std::optional<SavedScreen> SaveScreen() {
  std::optional<SavedScreen> saved;
  if (InSession([&](Session& session) { saved = Found(session, FindTarget(session)); })) return saved;
  return FoundWithoutRandr();
}

std::optional<SavedScreen> SaveAndSwitch(std::int16_t width, std::int16_t height,
                                         const std::function<void(const SavedScreen&)>& found) {
  std::optional<SavedScreen> saved;
  const bool read = InSession([&](Session& session) {
    const std::optional<Target> target = FindTarget(session);
    saved = Found(session, target);
    if (!saved) return;
    found(*saved);
    if (target) Switch(session, *target, width, height);
  });
  if (!read) {
    saved = FoundWithoutRandr();
    if (saved) found(*saved);
  }
  return saved;
}

void SetScreenResolution(std::int16_t width, std::int16_t height) {
  InSession([&](Session& session) {
    if (const std::optional<Target> target = FindTarget(session)) Switch(session, *target, width, height);
  });
}

void RestoreScreen(const SavedScreen& saved) {
  if (saved.layout) {
    bool restored = false;
    const bool reached = InSession([&](Session& session) { restored = ApplyOrRollBack(session, *saved.layout); });
    // A display out of reach takes no other request either.
    if (restored || !reached) return;
  }
  SetScreenResolution(saved.size.width, saved.size.height);
}

}  // namespace shell
