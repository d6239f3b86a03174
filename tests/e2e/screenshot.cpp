/*
 * Reads a window's pixels straight from the X server into a QImage and measures colours. Each
 * capture opens its own connection, fetches the window's area in one request and rebuilds the
 * pixels from the server's channel masks. The settling loop repeats that capture until two agree.
 */
#include "tests/e2e/screenshot.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

// Xlib's macros clash with Qt's names: after Qt.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {

namespace {

// The place of a mask's lowest set bit, to shift a channel down to 0–255.
int ShiftOf(unsigned long mask) {
  // A mask of 0xFF00 gives 8. The mask is tested first, so an empty one ends the loop at once with
  // 0.
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

double Luminance(QRgb c) {
  const auto linear = [](int channel) {
    const double v = channel / 255.0;
    // Channel values are gamma-encoded, so they are taken back to linear light before they are
    // weighted. The weights add up to 1: white gives 1 and black 0.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
}

}  // namespace

QImage WindowImage(const std::string& display, unsigned long window) {
  const std::unique_ptr<Display, decltype(&XCloseDisplay)> x(XOpenDisplay(display.c_str()), &XCloseDisplay);
  if (!x) return {};
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x.get(), window, &attributes)) return {};
  // XDestroyImage is a macro.
  const auto destroy = [](XImage* i) { XDestroyImage(i); };
  const std::unique_ptr<XImage, decltype(destroy)> image(
      XGetImage(x.get(), window, 0, 0, static_cast<unsigned>(attributes.width),
                static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap),
      destroy);
  if (!image) return {};
  const int red = ShiftOf(image->red_mask);
  const int green = ShiftOf(image->green_mask);
  const int blue = ShiftOf(image->blue_mask);
  QImage result(attributes.width, attributes.height, QImage::Format_RGB32);
  for (int y = 0; y < attributes.height; ++y) {
    for (int x0 = 0; x0 < attributes.width; ++x0) {
      const unsigned long p = XGetPixel(image.get(), x0, y);
      result.setPixel(x0, y,
                      qRgb(int((p & image->red_mask) >> red), int((p & image->green_mask) >> green),
                           int((p & image->blue_mask) >> blue)));
    }
  }
  return result;
}

QImage SettledWindowImage(const std::string& display, unsigned long window) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  QImage last = WindowImage(display, window);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QImage now = WindowImage(display, window);
    // Two null images compare equal, so without the null check two failed captures in a row would
    // pass as settled.
    if (!now.isNull() && now == last) return now;
    last = std::move(now);
  }
  return {};
}

double ContrastRatio(QRgb a, QRgb b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // Larger over smaller, so the order of the arguments does not matter: white and black give 1.05
  // / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace e2e
