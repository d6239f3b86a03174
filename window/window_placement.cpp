#include "window/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

QScreen* ScreenOfOutput(const std::string& output) {
  const QString name = QString::fromStdString(output);
  for (QScreen* screen : QGuiApplication::screens()) {
    if (!name.isEmpty() && screen->name() == name) return screen;
  }
  return nullptr;
}

void CentreOnScreen(QWidget& window, QScreen* screen, QSize outerSize) {
  const QRect area = screen->geometry();
  // The frame is the window manager's, around the client area.
  const QSize frame = window.frameGeometry().size() - window.geometry().size();
  window.resize(outerSize - frame);
  window.move(area.x() + std::max(0, (area.width() - outerSize.width()) / 2),
              area.y() + std::max(0, (area.height() - outerSize.height()) / 2));
}

void CentreOnceScreenIs(QWidget& window, QScreen* screen, QSize outerSize, QSize switchedSize) {
  if (screen->geometry().size() == switchedSize) return;
  QObject::connect(screen, &QScreen::geometryChanged, &window,
                   [&window, screen, outerSize, switchedSize](const QRect& geometry) {
                     CentreOnScreen(window, screen, outerSize);
                     if (geometry.size() == switchedSize)
                       QObject::disconnect(screen, &QScreen::geometryChanged, &window, nullptr);
                   });
}
