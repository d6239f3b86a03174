#include "window/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace {

// Whole hundredths: a panel a pixel taller does not lay the window out anew.
constexpr double kScaleSteps = 100.0;

}  // namespace

void CentreOnScreen(QWidget& window, QScreen* screen, QSize outerSize) {
  const QRect area = screen->availableGeometry();
  // The frame is the window manager's, around the client area.
  const QSize frame = window.frameGeometry().size() - window.geometry().size();
  window.resize(outerSize - frame);
  window.move(area.x() + std::max(0, (area.width() - outerSize.width()) / 2),
              area.y() + std::max(0, (area.height() - outerSize.height()) / 2));
}

bool IsFrameChange(const QByteArray& eventType, const void* message) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
  static const xcb_atom_t frameExtents = [] {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return xcb_atom_t{XCB_ATOM_NONE};
    xcb_connection_t* c = x11->connection();
    constexpr char kName[] = "_NET_FRAME_EXTENTS";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }();
  return reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == frameExtents;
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
