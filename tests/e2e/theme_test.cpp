// The laboratory under dark desktop themes: GTK's platform theme with
// Adwaita's dark variant, and qt6ct with its "darker" colour scheme. The
// window keeps the colours it was laid out in, its digits their contrast.

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <QImage>
#include <algorithm>
#include <utility>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/program_session.h"
#include "tests/e2e/screenshot.h"

namespace {

namespace fs = std::filesystem;
using e2e::ProgramSession;
using namespace e2e::names;

struct Theme {
  const char* label;
  std::vector<std::string> env;
  const char* plugin;  // the platform theme's library, as the program maps it
  const char* qt6ct = nullptr;  // qt6ct's configuration, if it is qt6ct
  const char* desktopTheme = nullptr;  // what the desktop's settings name, if anything
};

// A desktop's settings daemon on the X server, as GNOME's or Xfce's is: the
// owner of the XSETTINGS selection, whose settings name the GTK theme.
class DesktopSettings {
 public:
  DesktopSettings(const std::string& display, const std::string& theme) {
    x_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(x_)) throw std::runtime_error("no X display " + display);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x_)).data;
    const xcb_window_t window = xcb_generate_id(x_);
    xcb_create_window(x_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    const std::string name = "Net/ThemeName";
    std::vector<unsigned char> block = {0, 0, 0, 0};  // least significant byte first
    const auto card = [&](std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) block.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    const auto padded = [&](const std::string& text) {
      block.insert(block.end(), text.begin(), text.end());
      block.resize((block.size() + 3) & ~std::size_t{3});
    };
    card(0, 4);  // serial
    card(1, 4);  // one setting
    block.push_back(1);  // a string
    block.push_back(0);
    card(static_cast<std::uint32_t>(name.size()), 2);
    padded(name);
    card(0, 4);  // changed at serial 0
    card(static_cast<std::uint32_t>(theme.size()), 4);
    padded(theme);
    const xcb_atom_t settings = Atom("_XSETTINGS_SETTINGS");
    xcb_change_property(x_, XCB_PROP_MODE_REPLACE, window, settings, settings, 8,
                        static_cast<std::uint32_t>(block.size()), block.data());
    xcb_set_selection_owner(x_, window, Atom("_XSETTINGS_S0"), XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(x_, xcb_get_input_focus(x_), nullptr));  // all of it done
  }
  ~DesktopSettings() { xcb_disconnect(x_); }
  DesktopSettings(const DesktopSettings&) = delete;
  DesktopSettings& operator=(const DesktopSettings&) = delete;

 private:
  xcb_atom_t Atom(const std::string& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        x_, xcb_intern_atom(x_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
  }

  xcb_connection_t* x_ = nullptr;
};

std::ostream& operator<<(std::ostream& out, const Theme& t) { return out << t.label; }

// A configuration directory of the test's own: nothing of the user's desktop
// settings reaches the program.
class ConfigHome {
 public:
  explicit ConfigHome(const char* qt6ct) {
    path_ = fs::path(testing::TempDir()) / ("theme-test-" + std::to_string(getpid()) + "-" + std::to_string(count_++));
    fs::create_directories(path_ / "qt6ct");
    if (qt6ct) std::ofstream(path_ / "qt6ct" / "qt6ct.conf") << qt6ct;
  }
  ~ConfigHome() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ConfigHome(const ConfigHome&) = delete;
  ConfigHome& operator=(const ConfigHome&) = delete;
  std::string path() const { return path_.string(); }

 private:
  static inline int count_ = 0;
  fs::path path_;
};

// The window as shown right after its start, and where its fields are.
struct Shown {
  QImage image;
  std::map<std::string, QRect> fields;  // by accessible name, in the window's pixels
  std::vector<QRect> framed;            // what the theme may frame and bevel
  std::vector<e2e::Node> nodes;         // their extents in the window's pixels
};

Shown StartAndShoot(const Theme& theme) {
  const ConfigHome config(theme.qt6ct);
  ProgramSession::Options options;
  options.env = {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "GTK_THEME", "XDG_CONFIG_HOME=" + config.path()};
  options.env.insert(options.env.end(), theme.env.begin(), theme.env.end());
  std::optional<DesktopSettings> desktop;
  if (theme.desktopTheme) {
    options.prepare = [&](e2e::XvfbServer& server) { desktop.emplace(server.display(), theme.desktopTheme); };
  }
  ProgramSession s(options);
  s.Start();
  if (theme.plugin) {
    const std::string maps = e2e::ReadFile("/proc/" + std::to_string(s.pid()) + "/maps");
    EXPECT_NE(maps.find(theme.plugin), std::string::npos) << "the theme is not loaded";
  }
  const auto window = s.ProgramWindow();
  if (!window) {
    ADD_FAILURE() << "no window";
    return {};
  }
  Shown shown;
  for (e2e::Node node : s.FindAll()) {
    e2e::Extents& e = node.extents;
    const QRect r(e.x - window->x, e.y - window->y, e.width, e.height);
    e.x = r.x();
    e.y = r.y();
    shown.nodes.push_back(node);
    if (node.role == "text") shown.fields[node.name] = r;
    if (node.role == "text" || node.role == "push button" || node.role == "spin button" || node.role == "scroll bar") {
      shown.framed.push_back(r);
    }
  }
  // The focus is on a spinner, which has no blinking cursor, and shows.
  EXPECT_EQ(s.xvfb().Run({"xdotool", "windowfocus", "--sync", std::to_string(window->id)}).exitCode, 0);
  EXPECT_TRUE(s.WaitState({{"role", "spin button"}, {"name", QString::fromUtf8(kAmplitudeSpinner)}}, "focused"));
  shown.image = e2e::SettledWindowImage(s.xvfb().display(), window->id);
  return shown;
}

// Within `band` pixels of the edge of one of the rectangles.
bool NearAnEdge(QPoint p, const std::vector<QRect>& rects, int band) {
  for (const QRect& r : rects) {
    if (r.adjusted(-band, -band, band, band).contains(p) && !r.adjusted(band, band, -band, -band).contains(p)) {
      return true;
    }
  }
  return false;
}

void Save(const QImage& image, const std::string& name) {
  const std::string path = testing::TempDir() + name + ".png";
  if (image.save(QString::fromStdString(path))) std::cerr << "saved " << path << "\n";
}

class DarkThemeTest : public testing::TestWithParam<Theme> {};

TEST_P(DarkThemeTest, TheWindowLooksAsUnderTheDefaultThemeAndItsDigitsKeepTheirContrast) {
  const Theme& theme = GetParam();
  const Shown plain = StartAndShoot({"Default", {}, nullptr});
  const Shown dark = StartAndShoot(theme);
  ASSERT_FALSE(plain.image.isNull());
  ASSERT_FALSE(dark.image.isNull());
  ASSERT_EQ(dark.image.size(), plain.image.size());

  // Only the frames and bevels are the theme's.
  int outside = 0;
  QPoint first;
  for (int y = 0; y < plain.image.height(); ++y) {
    for (int x = 0; x < plain.image.width(); ++x) {
      if (plain.image.pixel(x, y) == dark.image.pixel(x, y) || NearAnEdge({x, y}, dark.framed, 3)) continue;
      if (outside++ == 0) first = {x, y};
    }
  }
  EXPECT_EQ(outside, 0) << "pixels differ from the default theme's away from frames and bevels, the first at "
                        << first.x() << "," << first.y();
  if (outside) {
    Save(plain.image, std::string("theme-default-") + theme.label);
    Save(dark.image, std::string("theme-") + theme.label);
  }

  // The digits against their field: the darkest ink against the commonest
  // colour inside the frame.
  for (const char* name : {kAmplitude, kLength, kSwings, kTime}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(dark.fields.count(name));
    const QRect inside = dark.fields.at(name).adjusted(3, 3, -3, -3);
    std::map<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
      for (int x = inside.left(); x <= inside.right(); ++x) ++counts[dark.image.pixel(x, y)];
    }
    ASSERT_FALSE(counts.empty());
    QRgb background = counts.begin()->first;
    for (const auto& [colour, n] : counts) {
      if (n > counts[background]) background = colour;
    }
    double best = 1.0;
    for (const auto& [colour, n] : counts) best = std::max(best, e2e::ContrastRatio(colour, background));
    // Navy on white is 16; on the themes' near-black fields it was about 1.
    EXPECT_GE(best, 7.0) << "background #" << std::hex << background;
  }
}

// The commonest colour of `area`, and the highest contrast of any of its
// pixels against it.
std::pair<QRgb, double> GroundAndContrast(const QImage& image, const QRect& area) {
  std::map<QRgb, int> counts;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
  }
  if (counts.empty()) return {0, 1.0};
  QRgb ground = counts.begin()->first;
  for (const auto& [colour, n] : counts) {
    if (n > counts[ground]) ground = colour;
  }
  double best = 1.0;
  for (const auto& [colour, n] : counts) best = std::max(best, e2e::ContrastRatio(colour, ground));
  return {ground, best};
}

class HighContrastTest : public testing::TestWithParam<Theme> {};

// Under GTK's high-contrast themes the window takes the theme's colours:
// every text at 7 : 1 or more against its ground, the focus frame at 3 : 1,
// the pendulum and its pictures still to be seen.
TEST_P(HighContrastTest, EveryTextStandsOutAndThePendulumShows) {
  const Shown shown = StartAndShoot(GetParam());
  ASSERT_FALSE(shown.image.isNull());
  const auto save = [&] { Save(shown.image, std::string("theme-") + GetParam().label); };
  const auto rectOf = [](const e2e::Node& n) {
    return QRect(n.extents.x, n.extents.y, n.extents.width, n.extents.height);
  };
  int texts = 0;
  for (const e2e::Node& node : shown.nodes) {
    const bool field = node.role == "text" && !node.text.empty();
    const bool named = (node.role == "label" || node.role == "push button" || node.role == "button") && !node.name.empty();
    if (!(field || named) || !node.Has("showing") || rectOf(node).isEmpty()) continue;
    SCOPED_TRACE(node.role + " " + node.name);
    // A spinner's arrows are drawn, not written: 3 : 1 as for the focus frame.
    if (node.name == "больше" || node.name == "меньше") {
      EXPECT_GE(GroundAndContrast(shown.image, rectOf(node)).second, 3.0);
      continue;
    }
    ++texts;
    // Inside a field's frame: its ground, not the window's.
    const QRect area = field ? rectOf(node).adjusted(3, 3, -3, -3) : rectOf(node);
    const auto [ground, contrast] = GroundAndContrast(shown.image, area);
    EXPECT_GE(contrast, 7.0) << "ground #" << std::hex << (ground & 0xffffff);
    if (contrast < 7.0) save();
  }
  EXPECT_GE(texts, 15) << "the labels, fields and buttons";

  // The frame round the focused amplitude spinner against what lies round it.
  const auto spinner = std::find_if(shown.nodes.begin(), shown.nodes.end(), [](const e2e::Node& n) {
    return n.name == kAmplitudeSpinner;
  });
  ASSERT_NE(spinner, shown.nodes.end());
  const QRect box = rectOf(*spinner);
  const QPoint ring(box.center().x(), box.top() - 1);
  const QPoint beyond(box.center().x(), box.top() - 3);
  EXPECT_GE(e2e::ContrastRatio(shown.image.pixel(ring), shown.image.pixel(beyond)), 3.0) << "the focus frame";

  for (const char* shape : {"Нить маятника", "Шарик", "Подвес"}) {
    SCOPED_TRACE(shape);
    const auto node = std::find_if(shown.nodes.begin(), shown.nodes.end(), [&](const e2e::Node& n) {
      return n.name == shape;
    });
    ASSERT_NE(node, shown.nodes.end());
    EXPECT_GE(GroundAndContrast(shown.image, rectOf(*node)).second, 3.0) << "it can be seen";
  }
}

INSTANTIATE_TEST_SUITE_P(
    GtkThemes, HighContrastTest,
    testing::Values(Theme{"HighContrast", {"GTK_THEME=HighContrast"}, nullptr},
                    Theme{"HighContrastInverse", {"GTK_THEME=HighContrastInverse"}, nullptr},
                    Theme{"DesktopHighContrast", {}, nullptr, nullptr, "HighContrast"},
                    Theme{"DesktopHighContrastInverse", {}, nullptr, nullptr, "HighContrastInverse"}),
    [](const auto& info) { return std::string(info.param.label); });

constexpr const char* kQt6ctDarker =
    "[Appearance]\n"
    "color_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
    "custom_palette=true\n";

INSTANTIATE_TEST_SUITE_P(
    Themes, DarkThemeTest,
    testing::Values(Theme{"GtkAdwaitaDark", {"QT_QPA_PLATFORMTHEME=gtk3", "GTK_THEME=Adwaita:dark"}, "libqgtk3"},
                    Theme{"Qt6ctDarker", {"QT_QPA_PLATFORMTHEME=qt6ct"}, "libqt6ct", kQt6ctDarker}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
