#include "window/display_mode.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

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

// The output the switch acts on and the CRTC that drives it.
struct Target {
  OutputPtr output;
  RRCrtc crtcId = 0;
  CrtcPtr crtc;
};

std::optional<Target> TakeOutput(Display* display, XRRScreenResources* resources, RROutput id) {
  OutputPtr output(XRRGetOutputInfo(display, resources, id));
  if (!output || output->connection != RR_Connected || output->crtc == 0) return std::nullopt;
  CrtcPtr crtc(XRRGetCrtcInfo(display, resources, output->crtc));
  if (!crtc || crtc->mode == 0) return std::nullopt;
  const RRCrtc crtcId = output->crtc;
  return Target{std::move(output), crtcId, std::move(crtc)};
}

std::optional<Target> FindTarget(Display* display, Window root, XRRScreenResources* resources) {
  if (const RROutput primary = XRRGetOutputPrimary(display, root); primary != 0) {
    if (auto target = TakeOutput(display, resources, primary)) return target;
  }
  for (int i = 0; i < resources->noutput; ++i) {
    if (auto target = TakeOutput(display, resources, resources->outputs[i])) return target;
  }
  return std::nullopt;
}

// The mode to show width × height on the target, or 0 if it has none.
RRMode ChooseMode(const XRRScreenResources& resources, const Target& target, unsigned width,
                  unsigned height) {
  const bool sideways = IsSideways(target.crtc->rotation);
  const XRRModeInfo* current = FindModeInfo(resources, target.crtc->mode);
  const double currentRate = current ? RefreshRate(*current) : 0;
  RRMode best = 0;
  bool bestPreferred = false;
  double bestDistance = 0;
  double bestRate = 0;
  for (int i = 0; i < target.output->nmode; ++i) {
    const RRMode id = target.output->modes[i];
    const XRRModeInfo* mode = FindModeInfo(resources, id);
    if (!mode) continue;
    const unsigned shownWidth = sideways ? mode->height : mode->width;
    const unsigned shownHeight = sideways ? mode->width : mode->height;
    if (shownWidth != width || shownHeight != height) continue;
    if (id == target.crtc->mode) return id;
    const bool preferred = i < target.output->npreferred;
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

// The X screen must hold every lit CRTC, the target's in its new size.
void ScreenExtent(Display* display, XRRScreenResources* resources, const Target& target,
                  int newWidth, int newHeight, int* width, int* height) {
  *width = target.crtc->x + newWidth;
  *height = target.crtc->y + newHeight;
  for (int i = 0; i < resources->ncrtc; ++i) {
    if (resources->crtcs[i] == target.crtcId) continue;
    CrtcPtr crtc(XRRGetCrtcInfo(display, resources, resources->crtcs[i]));
    if (!crtc || crtc->mode == 0) continue;
    *width = std::max(*width, crtc->x + static_cast<int>(crtc->width));
    *height = std::max(*height, crtc->y + static_cast<int>(crtc->height));
  }
}

class ScreenResizer {
 public:
  ScreenResizer(Display* display, Window root, int width, int height)
      : display_(display), root_(root), width_(width), height_(height) {
    const int screen = DefaultScreen(display);
    // This connection is fresh, so its millimetres are the current ones.
    const int widthMm = DisplayWidthMM(display, screen);
    const int heightMm = DisplayHeightMM(display, screen);
    mmPerPixelX_ = widthMm > 0 && width > 0 ? double(widthMm) / width : kMmPerInch / kFallbackDpi;
    mmPerPixelY_ =
        heightMm > 0 && height > 0 ? double(heightMm) / height : kMmPerInch / kFallbackDpi;
  }

  int width() const { return width_; }
  int height() const { return height_; }

  bool ResizeTo(int width, int height, ErrorTrap& trap) {
    if (width == width_ && height == height_) return true;
    // The server refuses a size of 0 mm.
    XRRSetScreenSize(display_, root_, width, height,
                     std::max(1, static_cast<int>(std::lround(width * mmPerPixelX_))),
                     std::max(1, static_cast<int>(std::lround(height * mmPerPixelY_))));
    if (trap.Failed()) return false;
    width_ = width;
    height_ = height;
    return true;
  }

 private:
  Display* display_;
  Window root_;
  int width_;
  int height_;
  double mmPerPixelX_;
  double mmPerPixelY_;
};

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
  DisplayPtr display = OpenDisplay();
  if (!display) return std::nullopt;
  Display* dpy = display.get();
  const Window root = DefaultRootWindow(dpy);
  if (HasRandr13(dpy)) {
    ResourcesPtr resources(XRRGetScreenResourcesCurrent(dpy, root));
    if (resources) {
      if (auto target = FindTarget(dpy, root, resources.get())) {
        return ToScreenSize(target->crtc->width, target->crtc->height);
      }
    }
  }
  int width = 0;
  int height = 0;
  if (!RootSize(dpy, root, &width, &height)) return std::nullopt;
  return ToScreenSize(width, height);
}

void SetScreenResolution(std::int16_t width, std::int16_t height) {
  if (width <= 0 || height <= 0) return;
  DisplayPtr display = OpenDisplay();
  if (!display) return;
  Display* dpy = display.get();
  if (!HasRandr13(dpy)) return;
  const Window root = DefaultRootWindow(dpy);

  ErrorTrap trap(dpy);
  // Nobody may change the layout between reading and setting it.
  ServerGrab grab(dpy);
  ResourcesPtr resources(XRRGetScreenResourcesCurrent(dpy, root));
  if (!resources) return;
  std::optional<Target> target = FindTarget(dpy, root, resources.get());
  if (!target) return;
  const RRMode mode = ChooseMode(*resources, *target, width, height);
  if (mode == 0) return;

  int screenWidth = 0;
  int screenHeight = 0;
  if (!RootSize(dpy, root, &screenWidth, &screenHeight)) return;
  int newScreenWidth = 0;
  int newScreenHeight = 0;
  ScreenExtent(dpy, resources.get(), *target, width, height, &newScreenWidth, &newScreenHeight);
  int minWidth = 0;
  int minHeight = 0;
  int maxWidth = 0;
  int maxHeight = 0;
  if (XRRGetScreenSizeRange(dpy, root, &minWidth, &minHeight, &maxWidth, &maxHeight)) {
    newScreenWidth = std::max(newScreenWidth, minWidth);
    newScreenHeight = std::max(newScreenHeight, minHeight);
  }
  if (mode == target->crtc->mode && newScreenWidth == screenWidth &&
      newScreenHeight == screenHeight) {
    return;
  }

  // The screen must hold the CRTC at every moment: grow it first as far as
  // needed, change the mode, then shrink it to the final size. Whatever the
  // server refuses, the rest is put back as it was.
  ScreenResizer screen(dpy, root, screenWidth, screenHeight);
  const RRMode oldMode = target->crtc->mode;
  const auto setMode = [&](RRMode id) {
    if (id == target->crtc->mode) return true;
    const Status status =
        XRRSetCrtcConfig(dpy, resources.get(), target->crtcId, CurrentTime, target->crtc->x,
                         target->crtc->y, id, target->crtc->rotation, target->crtc->outputs,
                         target->crtc->noutput);
    if (trap.Failed() || status != RRSetConfigSuccess) return false;
    target->crtc->mode = id;
    return true;
  };
  if (!screen.ResizeTo(std::max(screenWidth, newScreenWidth),
                       std::max(screenHeight, newScreenHeight), trap)) {
    return;
  }
  if (setMode(mode) && screen.ResizeTo(newScreenWidth, newScreenHeight, trap)) return;
  setMode(oldMode);
  screen.ResizeTo(screenWidth, screenHeight, trap);
}

}  // namespace shell
