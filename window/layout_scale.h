#pragma once
// The window shown smaller than it is laid out: the layout's pixels mapped
// onto the screen's at one uniform scale. At scale 1 every mapping is exact.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cmath>

namespace form {

inline int Scaled(int logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

inline QPoint Scaled(QPoint logical, double scale) { return {Scaled(logical.x(), scale), Scaled(logical.y(), scale)}; }

inline QSize Scaled(QSize logical, double scale) {
  return {Scaled(logical.width(), scale), Scaled(logical.height(), scale)};
}

inline QMargins Scaled(const QMargins& logical, double scale) {
  return {Scaled(logical.left(), scale), Scaled(logical.top(), scale), Scaled(logical.right(), scale),
          Scaled(logical.bottom(), scale)};
}

// The rectangle grown to the nearest whole device pixels on every side, for
// a window drawn at `ratio` device pixels per pixel: where `ratio` is
// fractional, Qt 6.4 maps each rectangle of a repainted region to device
// pixels on its own and can leave a row or column between two of them
// unpainted; rectangles whose edges map exactly leave none. Edges go to
// multiples of the least whole number of pixels that is whole in device
// pixels too (4 at 1.25, 2 at 1.5).
inline QRect DeviceAligned(const QRect& rect, double ratio) {
  int unit = 1;
  while (unit < 8 && std::abs(unit * ratio - std::round(unit * ratio)) > 1e-6) ++unit;
  const auto down = [unit](int v) { return v >= 0 ? v / unit * unit : -((-v + unit - 1) / unit * unit); };
  const auto up = [&down, unit](int v) { return -down(-v); };
  return QRect(QPoint(down(rect.left()), down(rect.top())),
               QPoint(up(rect.right() + 1) - 1, up(rect.bottom() + 1) - 1));
}

// By its edges, so that controls which meet in the layout still meet.
inline QRect Scaled(const QRect& logical, double scale) {
  const QPoint topLeft = Scaled(logical.topLeft(), scale);
  const QPoint end = Scaled(logical.topLeft() + QPoint(logical.width(), logical.height()), scale);
  return {topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())};
}

}  // namespace form
