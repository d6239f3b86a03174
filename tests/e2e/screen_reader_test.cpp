// A whole attempt by a pupil who cannot see the screen, by keyboard, under
// the real Orca: what counts is what Orca speaks, not what the accessibility
// layer carries. The laboratory runs as on a pupil's desktop: in Russian,
// under a window manager, with accessibility turned on by the screen reader
// itself.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/program_session.h"
#include "tests/e2e/test_directory.h"
#include "tests/e2e/pupil_steps.h"
#include "tests/e2e/screen_reader.h"
#include "tests/e2e/screenshot.h"
#include "tests/e2e/window_manager.h"

namespace {

namespace fs = std::filesystem;
using e2e::Field;
using e2e::ProgramSession;
using e2e::ScreenReader;
using e2e::XvfbServer;
using namespace e2e::names;
using namespace std::chrono_literals;

// Orca's word before what a notification says.
const std::string kTold = "уведомление ";

TEST(ScreenReaderTest, AWholeKeyboardAttemptIsHeard) {
  const fs::path dir = e2e::NewTestDirectory("orca");
  std::optional<e2e::WindowManager> manager;
  std::unique_ptr<ScreenReader> orca;
  ProgramSession::Options options;
  // Accessibility is on because Orca runs, not because the program is told.
  options.env = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "LC_ALL", "LANG=ru_RU.UTF-8"};
  options.prepare = [&](XvfbServer& server) { manager.emplace(server, dir); };
  options.beforeProgram = [&](const std::vector<std::string>& env) {
    orca = std::make_unique<ScreenReader>(env, dir);
  };
  ProgramSession s(options);
  s.Start();
  ASSERT_TRUE(orca);
  const auto heard = [&](const std::optional<std::string>& said) {
    return said.has_value() ? testing::AssertionSuccess()
                            : testing::AssertionFailure() << "Orca said only:\n" << orca->Transcript();
  };
  const auto key = [&](const std::string& name, int times = 1) { s.Key({name}, times); };

  // Orca misses an activation right after it grabs the keys: the window
  // manager gives the window the focus before the first key.
  const std::optional<e2e::WindowGeometry> window = s.ProgramWindow();
  ASSERT_TRUE(window.has_value());
  ASSERT_EQ(s.xvfb().Run({"xdotool", "windowactivate", "--sync", std::to_string(window->id)}).exitCode, 0);
  ASSERT_TRUE(heard(orca->WaitSpokenContaining(kAmplitudeSpinner)));

  // On the spinner its value is spoken, and on its field too.
  key("Up");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly("1")));
  key("Tab");
  ASSERT_TRUE(heard(orca->WaitSpokenContaining(kAmplitude)));
  key("Up");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly(kTold + "2")));
  key("Down");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly(kTold + "1")));
  key("Tab", 2);  // the length field, then its spinner
  ASSERT_TRUE(heard(orca->WaitSpokenContaining(kLengthSpinner)));
  key("Down", 75);
  EXPECT_TRUE(heard(orca->WaitSpokenExactly("25")));
  key("Tab");
  ASSERT_TRUE(heard(orca->WaitSpokenContaining(kSwings)));
  key("Down", 5);
  EXPECT_TRUE(heard(orca->WaitSpokenExactly(kTold + "5")));

  // The instructions' words, formulas included, on Tab and by where-am-I.
  key("Tab", 3);  // the oscillations' spinner, the time field, the instructions
  ASSERT_TRUE(heard(orca->WaitSpokenContaining("Описание работы")));
  const auto instructions = [](const std::string& said) {
    for (const char* words : {"Цель:", "T = 2π√(l/g)", "g = 4π²n²l/t²", "в метрах", "π = 3,14",
                              "Показать работу преподавателю."}) {
      if (said.find(words) == std::string::npos) return false;
    }
    return true;
  };
  EXPECT_TRUE(heard(orca->WaitSpoken(instructions)));
  key("KP_Enter");
  EXPECT_TRUE(heard(orca->WaitSpoken([&](const std::string& said) {
    return said.rfind("Описание работы", 0) == 0 && instructions(said);
  })));

  // The run: its start, and its end with the time, the focus in the answer field.
  key("Tab");
  ASSERT_TRUE(heard(orca->WaitSpokenContaining(kStart)));
  key("space");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly(kTold + "Маятник запущен")));
  EXPECT_TRUE(heard(orca->WaitSpokenExactly(kTold + "Маятник остановлен. Время колебаний, с : " +
                                                e2e::kShortestRunTime +
                                                ". Введите результат с точностью до сотых долей",
                                            e2e::kRunTimeout)));
  ASSERT_TRUE(s.WaitState(Field(kAnswer), "focused"));

  // Each verdict once, as it appears, the same one again too; the focus and
  // what was typed stay.
  s.Type("9.82");
  ASSERT_TRUE(s.WaitText(Field(kAnswer), e2e::kShortestRunAnswer));
  for (int check = 1; check <= 2; ++check) {
    SCOPED_TRACE("check " + std::to_string(check));
    key("Return");
    EXPECT_TRUE(heard(orca->WaitSpokenExactly(kTold + e2e::kRight)));
  }
  key("BackSpace");
  ASSERT_TRUE(s.WaitText(Field(kAnswer), "9,8"));
  key("Return");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly(kTold + e2e::kWrong + " " + e2e::kShortestRunAnswer)));
  EXPECT_TRUE(s.WaitState(Field(kAnswer), "focused"));
  EXPECT_EQ(s.TextOf(Field(kAnswer)), "9,8");

  // The reset; a second one tells it again and changes no pixel on the screen.
  key("shift+Tab", 2);
  ASSERT_TRUE(heard(orca->WaitSpokenContaining(kReset)));
  key("Return");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly(kTold + "Сброс выполнен")));
  const QImage before = e2e::SettledWindowImage(s.xvfb().display(), window->id);
  key("Return");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly(kTold + "Сброс выполнен")));
  const QImage after = e2e::WindowImage(s.xvfb().display(), window->id);
  ASSERT_FALSE(before.isNull());
  EXPECT_TRUE(before == after) << "what is told shows on the screen";

  // Closed by its frame, not by Esc: Qt's accessibility bridge holds a copy
  // of each key until the screen reader has answered, and loses the last
  // one if the program ends first, which LeakSanitizer reports as Qt's leak.
  ASSERT_TRUE(s.SendDeleteWindow());
  EXPECT_TRUE(e2e::ExitedWith(s.WaitForExit(), 0));
  orca.reset();
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
