#include "window/high_contrast.h"

#include <QByteArray>
#include <QString>

namespace form {

namespace {

std::optional<HighContrast> Named(const QString& theme) {
  // GTK_THEME may add a variant: "HighContrast:dark" is the inverse one.
  const QString name = theme.section(QLatin1Char(':'), 0, 0).trimmed();
  const bool dark = theme.section(QLatin1Char(':'), 1).trimmed() == QLatin1String("dark");
  if (name == QLatin1String("HighContrastInverse")) return HighContrast::Inverse;
  if (name == QLatin1String("HighContrast")) return dark ? HighContrast::Inverse : HighContrast::Light;
  return std::nullopt;
}

}  // namespace

std::optional<HighContrast> DesktopHighContrast() {
  return Named(QString::fromUtf8(qgetenv("GTK_THEME")));
}

QPalette HighContrastPalette(HighContrast kind) {
  const bool inverse = kind == HighContrast::Inverse;
  const QColor ink = inverse ? Qt::white : Qt::black;
  const QColor ground = inverse ? Qt::black : Qt::white;
  // Told apart from the enabled texts, and still 7 : 1 or more.
  const QColor disabled = inverse ? QColor(176, 176, 176) : QColor(80, 80, 80);
  const QColor highlight = inverse ? QColor(255, 255, 0) : QColor(0, 0, 160);
  const QColor highlighted = inverse ? Qt::black : Qt::white;
  QPalette p(ink, ground, ink, ink, disabled, ink, ink, ground, ground);
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::AlternateBase, QPalette::Button, QPalette::ToolTipBase}) {
    p.setColor(role, ground);
  }
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText,
                                   QPalette::BrightText, QPalette::Light, QPalette::Dark, QPalette::Shadow}) {
    p.setColor(role, ink);
  }
  p.setColor(QPalette::Mid, disabled);
  p.setColor(QPalette::Midlight, disabled);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, highlighted);
  p.setColor(QPalette::Link, highlight);
  p.setColor(QPalette::LinkVisited, highlight);
  p.setColor(QPalette::PlaceholderText, disabled);
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  p.setColor(QPalette::Accent, highlight);
#endif
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabled);
  }
  p.setColor(QPalette::Disabled, QPalette::Base, ground);
  p.setColor(QPalette::Disabled, QPalette::Button, ground);
  return p;
}

}  // namespace form
