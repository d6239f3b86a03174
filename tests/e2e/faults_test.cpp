// What goes wrong around the laboratory: the program killed or crashing in
// the middle of a run, its X server going away, and a pasted answer that is
// not a number.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "tests/e2e/program_session.h"
#include "tests/e2e/pupil_steps.h"

namespace {

using e2e::Button;
using e2e::Field;
using e2e::ProgramSession;
using e2e::XvfbServer;
using namespace e2e::names;
using namespace std::chrono_literals;

// Reaps pid if it is this process's child by now; whether it has ended.
bool Ended(pid_t pid) {
  waitpid(pid, nullptr, WNOHANG);
  return !e2e::ProcessRuns(pid);
}

// Amplitude 1 cm on the shortest settings, started, the clock counting.
void StartCountingRun(ProgramSession& s) {
  e2e::StartShortestRun(s);
  ASSERT_TRUE(s.WaitTextNot(Field(kTime), "0"));
  ASSERT_TRUE(s.WaitTextNot(Field(kTime), "0,00"));
}

class SignalDuringRunTest : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringRunTest, TheDisplayComesBack) {
  const int signal = GetParam();
  ProgramSession s;
  s.Start();
  const std::optional<pid_t> watchdog = s.WatchdogPid();
  ASSERT_TRUE(watchdog);
  ASSERT_NO_FATAL_FAILURE(StartCountingRun(s));
  ASSERT_TRUE(s.ScreenIs(1024, 768));

  ASSERT_EQ(kill(s.pid(), signal), 0);
  const std::optional<int> status = s.WaitForExit(20s);
  ASSERT_TRUE(status) << "the program did not end";
  if (signal == SIGTERM) {
    // Asked to end, it closes its window like the exit button.
    EXPECT_TRUE(e2e::ExitedWith(status, 0)) << "wait status " << *status;
  } else {
    ASSERT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
    EXPECT_EQ(WTERMSIG(*status), signal);
  }
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return s.ScreenIs(1280, 1024); }, 20s)) << "the display stayed switched";
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return Ended(*watchdog); }, 20s)) << "pendulum-watch stayed";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringRunTest, ::testing::Values(SIGKILL, SIGTERM, SIGSEGV),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(XServerGoneTest, TheProgramAndItsWatchdogEnd) {
  ProgramSession s;
  s.Start();
  const std::optional<pid_t> watchdog = s.WatchdogPid();
  ASSERT_TRUE(watchdog);
  ASSERT_NO_FATAL_FAILURE(StartCountingRun(s));

  s.xvfb().Stop();
  const std::optional<int> status = s.WaitForExit(30s);
  ASSERT_TRUE(status) << "the program hangs without its X server";
  // Nothing to restore on a server that is gone; the watchdog just ends.
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return Ended(*watchdog); }, 30s)) << "pendulum-watch hangs";
  std::printf("without its X server the program ended with wait status %d (%s %d)\n", *status,
              WIFEXITED(*status) ? "exit code" : "signal",
              WIFEXITED(*status) ? WEXITSTATUS(*status) : WTERMSIG(*status));
}

// The key filter keeps anything but digits and one comma out of the answer
// field; a paste through the context menu is the one way past it. The check
// then reports the text in a message box and changes nothing.
TEST(PastedAnswerTest, NotANumberIsReportedAndChangesNothing) {
  ProgramSession s;
  s.Start();
  e2e::StartShortestRun(s);
  ASSERT_EQ(e2e::WaitForRunEnd(s), e2e::kShortestRunTime);

  // Typed keys go through the filter: signs, letters, spaces and a second
  // decimal point are dropped, the point becomes a comma, Ctrl+V does nothing.
  const std::string pasted = "g=9,82";
  s.SetClipboard(pasted);
  s.Click(Field(kAnswer));
  s.Key({"ctrl+v"});
  s.Type("-a 9.8.2");
  EXPECT_TRUE(s.WaitText(Field(kAnswer), "9,82"));
  s.Key({"End", "shift+Home", "BackSpace"});
  ASSERT_TRUE(s.WaitText(Field(kAnswer), ""));

  s.Click(Field(kAnswer), 3);
  ASSERT_TRUE(XvfbServer::WaitFor([&] { return s.PopupWindow().has_value(); }))
      << "no context menu";
  // The menu is Qt's, in Russian: the English mnemonic ("&Paste") would
  // paste and close it.
  s.Key({"p"});
  ASSERT_TRUE(s.PopupWindow()) << "the menu closed: an English menu";
  s.BindKeysym("Cyrillic_es");
  s.Key({"Cyrillic_es"});  // its "В&ставить"
  ASSERT_TRUE(s.WaitText(Field(kAnswer), pasted)) << "the paste did not arrive";

  s.Click(Button(kCheck));
  const e2e::Selector message{{"role", "label"},
                              {"name", QString::fromStdString("'" + pasted + "' is not a valid floating point value")}};
  ASSERT_TRUE(s.WaitPresent(message)) << "no message box";
  // The box holds the message; the verdict is an alert too.
  const e2e::Selector box{{"role", "alert"}, {"name", QString::fromStdString(s.Find(message).parent)}};
  EXPECT_TRUE(s.Find(box).found);
  EXPECT_EQ(s.Find(e2e::Verdict()).name, "");
  EXPECT_FALSE(s.Find(Field(kCorrect)).Has("showing"));
  EXPECT_EQ(s.TextOf(Field(kTime)), e2e::kShortestRunTime);
  EXPECT_EQ(s.TextOf(Field(kAnswer)), pasted);
  EXPECT_TRUE(s.Find(Button(kCheck)).Has("enabled"));
  EXPECT_FALSE(s.Find(Button(kStart)).Has("enabled"));

  s.Click({{"role", "push button"}, {"name", "OK"}});
  ASSERT_TRUE(s.WaitPresent(box, false)) << "the message box stays";
  EXPECT_EQ(s.TextOf(Field(kAnswer)), pasted);

  // The next right answer is still judged right.
  e2e::EnterAnswer(s, "9.82", e2e::kShortestRunAnswer);
  EXPECT_TRUE(e2e::CheckShows(s, e2e::kRight));
  EXPECT_FALSE(s.Find(Field(kCorrect)).Has("showing"));
}

}  // namespace
