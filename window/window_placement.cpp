#include "window/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Whole hundredths: a panel a pixel taller does not lay the window out anew.
constexpr double kScaleSteps = 100.0;

}  // namespace

QScreen* ScreenOfOutput(const std::string& output) {
  const QString name = QString::fromStdString(output);
  if (name.isEmpty()) return nullptr;
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) return screen;
  }
  return nullptr;
}

void CentreOnScreen(QWidget& window, QScreen* screen, QSize outerSize) {
  const QRect area = screen->availableGeometry();
  // The frame is the window manager's, around the client area.
  const QSize frame = window.frameGeometry().size() - window.geometry().size();
  window.resize(outerSize - frame);
  window.move(area.x() + std::max(0, (area.width() - outerSize.width()) / 2),
              area.y() + std::max(0, (area.height() - outerSize.height()) / 2));
}

double FitScale(QSize size, QSize available) {
  if (size.isEmpty() || available.isEmpty()) return 1.0;
  const double ratio =
      std::min(double(available.width()) / size.width(), double(available.height()) / size.height());
  if (ratio >= 1.0) return 1.0;
  return std::max(1.0, std::floor(ratio * kScaleSteps)) / kScaleSteps;
}
