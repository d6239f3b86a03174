#pragma once
// Where the texts of one colour lie in a picture of the window, and whether
// they lie where the window at scale 1, scaled, would have them.

#include <gtest/gtest.h>

#include <QImage>
#include <QRectF>
#include <cmath>
#include <functional>

namespace inktest {

// The extent of the ink of one colour in a part of the image.
inline QRect InkOf(const QImage& image, const QRect& part, const std::function<bool(QRgb)>& ink) {
  QRect found;
  const QRect inside = part & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (ink(image.pixel(x, y))) found |= QRect(x, y, 1, 1);
    }
  }
  return found;
}

// Navy or red ink on white, its smoothed edges too.
inline bool Navy(QRgb c) { return qBlue(c) > qRed(c) + 40; }
inline bool Red(QRgb c) { return qRed(c) > qBlue(c) + 60; }

// `shown` is `atOne` scaled, every edge within `tolerance` pixels.
inline ::testing::AssertionResult InProportion(const QRect& shown, const QRect& atOne, double scale,
                                                 double tolerance) {
  const QRectF expected(QPointF(atOne.topLeft()) * scale, QSizeF(atOne.size()) * scale);
  const QRectF got(shown);
  if (!shown.isEmpty() && std::abs(got.left() - expected.left()) <= tolerance &&
      std::abs(got.top() - expected.top()) <= tolerance && std::abs(got.right() - expected.right()) <= tolerance &&
      std::abs(got.bottom() - expected.bottom()) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "at " << got.left() << "," << got.top() << " " << got.width() << "x"
                                       << got.height() << ", not " << expected.left() << "," << expected.top() << " "
                                       << expected.width() << "x" << expected.height();
}

}  // namespace inktest
