// A whole attempt by a pupil who cannot see the screen, by keyboard, under
// the real Orca: what counts is what Orca speaks, not what the accessibility
// layer carries. The laboratory runs as on a pupil's desktop: in Russian,
// under a window manager, with accessibility turned on by the screen reader
// itself.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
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

// The laboratory in a session of its own under Orca, its window given the
// focus and its first control heard.
class ScreenReaderTest : public testing::Test {
 protected:
  void TearDown() override {
    s_.reset();
    orca_.reset();
    manager_.reset();
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }

  void Start() {
    if (const std::optional<std::string> why = ScreenReader::WhyItCannotStart()) GTEST_SKIP() << *why;
    dir_ = e2e::NewTestDirectory("orca");
    ProgramSession::Options options;
    // Accessibility is on because Orca runs, not because the program is told.
    options.env = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "LC_ALL", "LANG=ru_RU.UTF-8"};
    options.prepare = [&](XvfbServer& server) { manager_.emplace(server, dir_); };
    options.beforeProgram = [&](const std::vector<std::string>& env) {
      orca_ = std::make_unique<ScreenReader>(env, dir_);
    };
    s_.emplace(options);
    s_->Start();
    ASSERT_TRUE(orca_);
    // Orca misses an activation right after it grabs the keys: the window
    // manager gives the window the focus before the first key.
    window_ = s_->ProgramWindow();
    ASSERT_TRUE(window_.has_value());
    ASSERT_EQ(s_->xvfb().Run({"xdotool", "windowactivate", "--sync", std::to_string(window_->id)}).exitCode, 0);
    ASSERT_TRUE(Heard(orca_->WaitSpokenContaining(kAmplitudeSpinner)));
  }

  testing::AssertionResult Heard(const std::optional<std::string>& said) const {
    return said.has_value() ? testing::AssertionSuccess()
                            : testing::AssertionFailure() << "Orca said only:\n" << orca_->Transcript();
  }

  fs::path dir_;
  std::optional<e2e::WindowManager> manager_;
  std::unique_ptr<ScreenReader> orca_;
  std::optional<ProgramSession> s_;
  std::optional<e2e::WindowGeometry> window_;
};

TEST_F(ScreenReaderTest, AWholeKeyboardAttemptIsHeard) {
  ASSERT_NO_FATAL_FAILURE(Start());
  if (IsSkipped()) return;
  ProgramSession& s = *s_;
  ScreenReader* orca = orca_.get();
  const std::optional<e2e::WindowGeometry>& window = window_;
  const auto heard = [&](const std::optional<std::string>& said) { return Heard(said); };
  const auto key = [&](const std::string& name, int times = 1) { s.Key({name}, times); };

  // A field is heard by its name and then its whole value, last.
  const auto fieldHeard = [&](const std::string& name, const std::string& value) {
    if (!orca->WaitSpokenContaining(name)) return heard(std::nullopt);
    std::string last;
    orca->WaitSpoken([&](const std::string& said) {
      std::string words = said;
      while (!words.empty() && (words.back() == '.' || words.back() == ' ')) words.pop_back();
      last = words.substr(words.rfind(' ') == std::string::npos ? 0 : words.rfind(' ') + 1);
      return !last.empty() && last.back() >= '0' && last.back() <= '9';
    });
    return last == value ? testing::AssertionSuccess()
                         : testing::AssertionFailure() << name << " ended on \"" << last << "\", not \"" << value
                                                       << "\":\n" << orca->Transcript();
  };
  // Below its range the spinner tells its limit. On the spinner its value
  // is spoken, and on its field too.
  key("Down");
  EXPECT_TRUE(heard(orca->WaitToldExactly("Наименьшее значение 0")));
  key("Up");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly("1")));
  key("Tab");
  EXPECT_TRUE(fieldHeard(kAmplitude, "1"));
  key("Up");
  EXPECT_TRUE(heard(orca->WaitToldExactly("2")));
  key("Down");
  EXPECT_TRUE(heard(orca->WaitToldExactly("1")));
  key("Tab");
  EXPECT_TRUE(fieldHeard(kLength, "100"));
  key("Tab");
  ASSERT_TRUE(heard(orca->WaitSpokenContaining(kLengthSpinner)));
  // 75 quick presses: no flood of values, the settled one spoken once, last.
  const std::size_t burstStart = orca->Transcript().size();
  key("Down", 75);
  EXPECT_TRUE(heard(orca->WaitSpokenExactly("25")));
  key("Tab");
  EXPECT_TRUE(fieldHeard(kSwings, "10"));
  {
    std::string burst = orca->Transcript().substr(burstStart);
    burst = burst.substr(0, burst.find(kSwings));
    std::vector<std::string> values;
    for (std::size_t from = 0, end; (end = burst.find('\n', from)) != std::string::npos; from = end + 1) {
      const std::string said = burst.substr(from, end - from);
      if (!said.empty() && said.find_first_not_of("0123456789. ") == std::string::npos) values.push_back(said);
    }
    EXPECT_LE(values.size(), 8u) << "values heard:\n" << burst;
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back().substr(0, 2), "25") << burst;
    EXPECT_EQ(std::count_if(values.begin(), values.end(), [](const std::string& v) { return v.rfind("25", 0) == 0; }), 1)
        << burst;
  }
  key("Down", 5);
  EXPECT_TRUE(heard(orca->WaitToldExactly("5")));

  // The instructions line by line: Tab hears their name and their first
  // line, not the second; Down each next line alone, a formula in words;
  // where-am-I the name and the line at the caret.
  const char* const lines[] = {
      "Цель: вычислить ускорение свободного падения с помощью",
      "формулы для периода колебаний математического маятника.",
      "Приборы и материалы: секундомер, измерительная лента,",
      "шарик на нити, подвес.",
      "Ход работы",
      "Ускорение свободного падения определяется с помощью",
      "формулы:",
      "T равно 2 пи корень из l на g",
  };
  const std::size_t beforeTab = orca->Transcript().size();
  key("Tab", 3);  // the oscillations' spinner, the time field, the instructions
  ASSERT_TRUE(heard(orca->WaitSpokenContaining("Описание работы")));
  ASSERT_TRUE(heard(orca->WaitSpokenContaining(lines[0])));
  for (std::size_t line = 1; line < std::size(lines); ++line) {
    SCOPED_TRACE(lines[line]);
    key("Down");
    EXPECT_TRUE(heard(orca->WaitSpokenExactly(lines[line])));
  }
  // The name, then (after the role, in one utterance or more) nothing but
  // the lines, each once, in order: the first last on Tab, each other alone
  // on its Down.
  const std::string reading = orca->Transcript().substr(beforeTab);
  std::vector<std::string> spoken;
  for (std::size_t from = 0, end; (end = reading.find('\n', from)) != std::string::npos; from = end + 1) {
    std::string words = reading.substr(from, end - from);
    while (!words.empty() && words.back() == ' ') words.pop_back();
    if (!words.empty()) spoken.push_back(words);
  }
  const auto name = std::find_if(spoken.begin(), spoken.end(),
                                 [](const std::string& words) { return words.rfind("Описание работы", 0) == 0; });
  const auto first = std::find(name, spoken.end(), lines[0]);
  ASSERT_NE(first, spoken.end()) << "the first line after the name:\n" << reading;
  EXPECT_EQ(std::vector<std::string>(first, spoken.end()), std::vector<std::string>(std::begin(lines), std::end(lines)))
      << reading;
  key("KP_Enter");
  bool named = false;  // the utterance before began with the name
  EXPECT_TRUE(heard(orca->WaitSpoken([&](const std::string& said) {
    const bool met = (named || said.rfind("Описание работы", 0) == 0) && said.find(lines[7]) != std::string::npos;
    named = said.rfind("Описание работы", 0) == 0;
    return met;
  })));
  key("Up");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly(lines[6])));
  // Flat review goes through the same lines, from the caret's: its own
  // (keypad 8), the next two (9), the one before (7).
  key("KP_Up");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly(lines[6])));
  key("KP_Page_Up");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly(lines[7])));
  key("KP_Page_Up");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly("Необходимо измерить период колебаний и длину")));
  key("KP_Home");
  EXPECT_TRUE(heard(orca->WaitSpokenExactly(lines[7])));

  // The run: its start, and its end with the time, the focus in the answer field.
  key("Tab");
  ASSERT_TRUE(heard(orca->WaitSpokenContaining(kStart)));
  // The focus goes to the swinging pendulum, where a second Space or Enter
  // to be sure does nothing: no other control is heard until the run's end.
  key("space");
  EXPECT_TRUE(heard(orca->WaitSpokenContaining("Нить маятника")));
  EXPECT_TRUE(heard(orca->WaitToldExactly("Маятник запущен")));
  const std::size_t started = orca->Transcript().size();
  key("space");
  key("Return");
  EXPECT_TRUE(heard(orca->WaitToldExactly(std::string("Маятник остановлен. Время колебаний, с : ") +
                                              e2e::kShortestRunTime + ". Введите результат с точностью до сотых долей",
                                          e2e::kRunTimeout)));
  const std::string duringRun = orca->Transcript().substr(started);
  for (const char* control : {kCalculator, kStart, kCheck, kReset}) {
    EXPECT_EQ(duringRun.substr(0, duringRun.find("Маятник остановлен")).find(control), std::string::npos)
        << control << " heard during the run:\n"
        << duringRun;
  }
  ASSERT_TRUE(s.WaitState(Field(kAnswer), "focused"));

  // Each verdict once, as it appears, the same one again too; the focus and
  // what was typed stay.
  s.Type("9.82");
  ASSERT_TRUE(s.WaitText(Field(kAnswer), e2e::kShortestRunAnswer));
  for (int check = 1; check <= 2; ++check) {
    SCOPED_TRACE("check " + std::to_string(check));
    key("Return");
    EXPECT_TRUE(heard(orca->WaitToldExactly(e2e::kRight)));
  }
  key("BackSpace");
  ASSERT_TRUE(s.WaitText(Field(kAnswer), "9,8"));
  key("Return");
  EXPECT_TRUE(heard(orca->WaitToldExactly(std::string(e2e::kWrong) + " " + e2e::kShortestRunAnswer)));
  EXPECT_TRUE(s.WaitState(Field(kAnswer), "focused"));
  EXPECT_EQ(s.TextOf(Field(kAnswer)), "9,8");

  // The reset; a second one tells it again and changes no pixel on the screen.
  key("shift+Tab", 2);
  ASSERT_TRUE(heard(orca->WaitSpokenContaining(kReset)));
  key("Return");
  EXPECT_TRUE(heard(orca->WaitToldExactly("Сброс выполнен")));
  const QImage before = e2e::SettledWindowImage(s.xvfb().display(), window->id);
  key("Return");
  EXPECT_TRUE(heard(orca->WaitToldExactly("Сброс выполнен")));
  const QImage after = e2e::WindowImage(s.xvfb().display(), window->id);
  ASSERT_FALSE(before.isNull());
  EXPECT_TRUE(before == after) << "what is told shows on the screen";

  // "пуск" at amplitude 0, after the reset, says what is missing.
  key("shift+Tab", 2);
  ASSERT_TRUE(heard(orca->WaitSpokenContaining(kStart)));
  key("space");
  EXPECT_TRUE(heard(orca->WaitToldExactly("Сначала установите амплитуду")));

  // Closed by its frame, not by Esc: Qt's accessibility bridge holds a copy
  // of each key until the screen reader has answered, and loses the last
  // one if the program ends first, which LeakSanitizer reports as Qt's leak.
  ASSERT_TRUE(s.SendDeleteWindow());
  EXPECT_TRUE(e2e::ExitedWith(s.WaitForExit(), 0));
  // Nothing was said selected, or no longer selected: the pupil selected nothing.
  EXPECT_EQ(orca->Transcript().find("выделен"), std::string::npos) << orca->Transcript();
}

// Orca refuses to start while another Orca of its user runs anywhere on the
// machine: another pupil's, another test's. Beside one (started here as a
// desktop starts it, in a session of its own, where none runs yet) the
// laboratory's is heard all the same and leaves the other running.
TEST_F(ScreenReaderTest, AnotherOrcaOfTheUserElsewhereStopsNothing) {
  std::unique_ptr<ScreenReader> other;
  std::optional<ProgramSession> elsewhere;
  if (ScreenReader::OrcasOfThisUser().empty()) {
    const fs::path dir = e2e::NewTestDirectory("other-orca");
    ProgramSession::Options options;
    options.beforeProgram = [&](const std::vector<std::string>& env) {
      other = std::make_unique<ScreenReader>(env, dir, /*apart=*/false);
    };
    elsewhere.emplace(options);
    elsewhere->Start();
    ASSERT_TRUE(other && other->Runs());
  }
  const std::vector<std::string> others = ScreenReader::OrcasOfThisUser();
  ASSERT_FALSE(others.empty());
  SCOPED_TRACE("beside " + others.front());

  ASSERT_NO_FATAL_FAILURE(Start());
  if (IsSkipped()) return;
  s_->Key({"Up"});
  EXPECT_TRUE(Heard(orca_->WaitSpokenExactly("1")));
  if (other) {
    EXPECT_TRUE(other->Runs()) << "the other Orca ended";
  }
}

}  // namespace
