#include "window/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace {

// Whole hundredths: a panel a pixel taller does not lay the window out anew.
constexpr double kScaleSteps = 100.0;

xcb_connection_t* X11Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// Where the window manager names the frame it has put around a window.
constexpr char kFrameExtents[] = "_NET_FRAME_EXTENTS";

// Asked for once; the answer is read when it is first needed.
xcb_intern_atom_cookie_t AskFrameExtentsAtom(xcb_connection_t* c) {
  static const xcb_intern_atom_cookie_t cookie = [c] {
    const xcb_intern_atom_cookie_t sent = xcb_intern_atom(c, 0, sizeof kFrameExtents - 1, kFrameExtents);
    xcb_flush(c);
    return sent;
  }();
  return cookie;
}

xcb_atom_t FrameExtentsAtom() {
  static const xcb_atom_t atom = [] {
    xcb_connection_t* c = X11Connection();
    if (!c) return xcb_atom_t{XCB_ATOM_NONE};
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, AskFrameExtentsAtom(c), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }();
  return atom;
}

}  // namespace

void PrepareFramePlacement() {
  if (xcb_connection_t* c = X11Connection()) AskFrameExtentsAtom(c);
}

QMargins FrameOf(const QWidget& window, bool shownBefore) {
  if (xcb_connection_t* c = X11Connection()) {
    if (!shownBefore) return {};
    // Not Qt's idea of the frame, which it takes from the window tree until
    // the window manager names it, and keeps until the window is configured
    // anew: caught between a reparenting and the sizing of the frame, that
    // is a frame of 1 × 1 around the whole window.
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        c, 0, static_cast<xcb_window_t>(window.winId()), FrameExtentsAtom(), XCB_ATOM_CARDINAL, 0, 4);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4 * 4) return {};
    std::array<std::uint32_t, 4> extents{};
    std::memcpy(extents.data(), xcb_get_property_value(reply.get()), sizeof extents);
    const QScreen* screen = window.screen();
    if (!screen) return {};
    return BoundedFrame(extents, screen->geometry().size() * screen->devicePixelRatio());
  }
  const QMargins qt = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
  return {std::max(0, qt.left()), std::max(0, qt.top()), std::max(0, qt.right()), std::max(0, qt.bottom())};
}

QMargins BoundedFrame(const std::array<std::uint32_t, 4>& extents, QSize screen) {
  // Left, right, top, bottom, as _NET_FRAME_EXTENTS has them.
  const auto [left, right, top, bottom] = extents;
  // Summed wide: any client may write any value there.
  if (screen.isEmpty() || std::uint64_t{left} + right >= std::uint64_t(screen.width()) ||
      std::uint64_t{top} + bottom >= std::uint64_t(screen.height())) {
    return {};
  }
  return {int(left), int(top), int(right), int(bottom)};
}

void CentreOnScreen(QWidget& window, const QScreen& screen, QSize clientSize, QMargins frame) {
  const QRect area = screen.availableGeometry();
  const QSize outer = clientSize.grownBy(frame);
  // The client's own place, which needs nothing of Qt's idea of the frame.
  window.setGeometry(QRect(QPoint(area.x() + std::max(0, (area.width() - outer.width()) / 2) + frame.left(),
                                  area.y() + std::max(0, (area.height() - outer.height()) / 2) + frame.top()),
                           clientSize));
}

bool IsFrameChange(const QByteArray& eventType, const void* message) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  return reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == FrameExtentsAtom();
}

bool IsDestroyedFromOutside(const QByteArray& eventType, const void* message, unsigned long window) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) return false;
  return reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window;
}

double FitScale(QSize size, QSize available) {
  if (size.isEmpty() || available.isEmpty()) return 1.0;
  const double ratio =
      std::min(double(available.width()) / size.width(), double(available.height()) / size.height());
  if (ratio >= 1.0) return 1.0;
  return std::max(1.0, std::floor(ratio * kScaleSteps)) / kScaleSteps;
}
