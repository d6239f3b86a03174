#include "window/window_placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

void CentreOnScreen(QWidget& window, QSize outerSize) {
  const QRect area = window.screen()->geometry();
  // The frame is the window manager's, around the client area.
  const QSize frame = window.frameGeometry().size() - window.geometry().size();
  window.resize(outerSize - frame);
  window.move(area.x() + std::max(0, (area.width() - outerSize.width()) / 2),
              area.y() + std::max(0, (area.height() - outerSize.height()) / 2));
}

void CentreOnceScreenIs(QWidget& window, QSize outerSize, QSize switchedSize) {
  QScreen* screen = window.screen();
  if (screen->geometry().size() == switchedSize) return;
  QObject::connect(screen, &QScreen::geometryChanged, &window,
                   [&window, screen, outerSize, switchedSize](const QRect& geometry) {
                     CentreOnScreen(window, outerSize);
                     if (geometry.size() == switchedSize)
                       QObject::disconnect(screen, &QScreen::geometryChanged, &window, nullptr);
                   });
}
