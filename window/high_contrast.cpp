#include "window/high_contrast.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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

xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* x, const char* name) {
  // Only if it exists: a settings daemon has made it, or there is none.
  return xcb_intern_atom(x, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
}

xcb_atom_t Atom(xcb_connection_t* x, xcb_intern_atom_cookie_t asked) {
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(x, asked, nullptr),
                                                                             &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The string setting `wanted` of an XSETTINGS block: a byte order, a serial,
// a count, then per setting a type, its name and serial, and its value.
QString StringSetting(const std::uint8_t* data, std::size_t size, const char* wanted) {
  if (size < 12) return {};
  const bool big = data[0] != 0;
  const auto card = [&](std::size_t at, int bytes) -> std::uint32_t {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const std::uint32_t byte = data[at + static_cast<std::size_t>(big ? i : bytes - 1 - i)];
      v = (v << 8) | byte;
    }
    return v;
  };
  const auto padded = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
  const std::uint32_t count = card(8, 4);
  std::size_t at = 12;
  for (std::uint32_t i = 0; i < count && at + 4 <= size; ++i) {
    const std::uint8_t type = data[at];
    const std::size_t nameLength = card(at + 2, 2);
    const std::size_t nameAt = at + 4;
    at = nameAt + padded(nameLength) + 4;  // past the name and its serial
    if (at > size) return {};
    std::size_t valueLength = 4;  // an integer
    if (type == 1) {
      if (at + 4 > size) return {};
      valueLength = 4 + padded(card(at, 4));
    } else if (type == 2) {
      valueLength = 8;  // a colour
    }
    if (at + valueLength > size) return {};
    if (type == 1 && nameLength == std::strlen(wanted) && std::memcmp(data + nameAt, wanted, nameLength) == 0) {
      return QString::fromUtf8(reinterpret_cast<const char*>(data + at + 4), static_cast<qsizetype>(card(at, 4)));
    }
    at += valueLength;
  }
  return {};
}

// The theme the desktop's settings daemon publishes to X programs (GNOME's,
// Xfce's and MATE's do), which GTK follows.
QString DesktopThemeSetting() {
  const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* x = x11 ? x11->connection() : nullptr;
  if (!x) return {};
  // Both asked at once: one round trip to the server, not two.
  const xcb_intern_atom_cookie_t askedSelection = AskAtom(x, "_XSETTINGS_S0");
  const xcb_intern_atom_cookie_t askedSettings = AskAtom(x, "_XSETTINGS_SETTINGS");
  const xcb_atom_t selection = Atom(x, askedSelection);
  const xcb_atom_t settings = Atom(x, askedSettings);
  if (selection == XCB_ATOM_NONE || settings == XCB_ATOM_NONE) return {};
  const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr), &std::free);
  if (!owner || owner->owner == XCB_WINDOW_NONE) return {};
  const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
      xcb_get_property_reply(x, xcb_get_property(x, 0, owner->owner, settings, settings, 0, 1 << 16), nullptr),
      &std::free);
  if (!property || property->format != 8) return {};
  return StringSetting(static_cast<const std::uint8_t*>(xcb_get_property_value(property.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(property.get())), "Net/ThemeName");
}

}  // namespace

std::optional<HighContrast> DesktopHighContrast() {
  // GTK_THEME overrides the desktop's setting, for GTK's programs as here.
  const QByteArray forced = qgetenv("GTK_THEME");
  if (!forced.isEmpty()) return Named(QString::fromUtf8(forced));
  return Named(DesktopThemeSetting());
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
