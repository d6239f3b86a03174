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

// By its edges, so that controls which meet in the layout still meet.
inline QRect Scaled(const QRect& logical, double scale) {
  const QPoint topLeft = Scaled(logical.topLeft(), scale);
  const QPoint end = Scaled(logical.topLeft() + QPoint(logical.width(), logical.height()), scale);
  return {topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())};
}

}  // namespace form
