// The window in the colours it was laid out in, whatever palette the
// desktop's theme gives the application, also when the theme changes while
// the window is open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <memory>
#include <optional>

#include "tests/window/qt_printers.h"
#include "tests/window/virtual_clock.h"
#include "window/high_contrast.h"
#include "window/unit1.h"

namespace {

// What a dark GTK theme hands Qt: light texts on near-black fields and dark
// grey windows and buttons.
QPalette DarkDesktopPalette() {
  QPalette p(QColor(240, 240, 240), QColor(50, 50, 50), QColor(80, 80, 80), QColor(20, 20, 20),
             QColor(35, 35, 35), QColor(240, 240, 240), Qt::white, QColor(36, 36, 36), QColor(50, 50, 50));
  p.setColor(QPalette::Highlight, QColor(21, 83, 158));
  p.setColor(QPalette::ButtonText, QColor(240, 240, 240));
  return p;
}

QImage Shown(TForm1& form) {
  QApplication::processEvents();
  return form.grab().toImage();
}

class DesktopPalette : public testing::Test {
 protected:
  void TearDown() override { QApplication::setPalette(light_); }

  std::unique_ptr<TForm1> ShownForm() {
    auto form = std::make_unique<TForm1>(clock_);
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }

  const QPalette light_ = QApplication::palette();
  formtest::VirtualClock clock_;
};

TEST_F(DesktopPalette, EveryColourOfTheWindowIsItsOwn) {
  std::unique_ptr<TForm1> form = ShownForm();
  for (int g = 0; g < QPalette::NColorGroups; ++g) {
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
      const auto group = QPalette::ColorGroup(g);
      const auto role = QPalette::ColorRole(r);
      SCOPED_TRACE(testing::Message() << "group " << g << ", role " << r);
      // Qt 6.8 keeps no brush for NoRole, which nothing is drawn in.
      if (role != QPalette::NoRole) {
        EXPECT_TRUE(form->palette().isBrushSet(group, role)) << "the desktop's";
      }
      // Qt's own light palette is the one the layout was drawn in.
      EXPECT_EQ(form->palette().color(group, role), light_.color(group, role));
    }
  }
}

TEST_F(DesktopPalette, ADarkThemeChangesNothingOfTheWindow) {
  std::unique_ptr<TForm1> form = ShownForm();
  form->Control<QLineEdit>("Edit5")->setText(QStringLiteral("9,82"));
  const QImage laidOut = Shown(*form);

  QApplication::setPalette(DarkDesktopPalette());
  EXPECT_EQ(Shown(*form), laidOut) << "the theme changed while the window was open";

  form.reset();
  form = ShownForm();
  form->Control<QLineEdit>("Edit5")->setText(QStringLiteral("9,82"));
  EXPECT_EQ(Shown(*form), laidOut) << "started under the dark theme";
}

// GTK's high-contrast themes, named by GTK_THEME, give the window their
// colours, the logic's own colours of texts too; any other theme leaves it
// in the layout's.
TEST_F(DesktopPalette, AHighContrastThemeGivesTheWindowItsColours) {
  struct Case {
    const char* theme;
    std::optional<form::HighContrast> kind;
  };
  for (const Case& c : {Case{"HighContrast", form::HighContrast::Light},
                        Case{"HighContrastInverse", form::HighContrast::Inverse},
                        Case{"HighContrast:dark", form::HighContrast::Inverse}, Case{"Adwaita", std::nullopt},
                        Case{"Adwaita:dark", std::nullopt}, Case{"HighContrastLarge", std::nullopt}}) {
    SCOPED_TRACE(c.theme);
    qputenv("GTK_THEME", c.theme);
    std::unique_ptr<TForm1> form = ShownForm();
    qunsetenv("GTK_THEME");
    if (!c.kind) {
      EXPECT_EQ(form->palette().color(QPalette::Window), QColor(239, 239, 239));
      EXPECT_EQ(form->Control("Label2")->palette().color(QPalette::WindowText), QColor(0, 0, 128));
      continue;
    }
    const QPalette theme = form::HighContrastPalette(*c.kind);
    EXPECT_EQ(form->palette(), theme);
    const QColor ink = theme.color(QPalette::WindowText);
    for (const char* name : {"Label2", "Label9", "Label11", "Lbl_vern", "Label3"}) {
      EXPECT_EQ(form->Control(name)->palette().color(QPalette::WindowText), ink) << name;
    }
    EXPECT_EQ(form->Control("Edit1")->palette().color(QPalette::Text), theme.color(QPalette::Text));
    // The prompt's blinking keeps the theme's ink.
    for (int tick = 0; tick < 3; ++tick) form->Lab().Timer2Timer();
    EXPECT_EQ(form->Control("Label3")->palette().color(QPalette::WindowText), ink);
  }
}

}  // namespace
