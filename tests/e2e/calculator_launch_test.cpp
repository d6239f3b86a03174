#include "shell/calculator_launch.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/scoped_env.h"
#include "tests/e2e/process_cleanup.h"
#include "tests/e2e/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using shell::ScopedEnv;
using e2e::XvfbServer;

enum class Kind {
  kWorking,        // a script that records how it was started
  kNotExecutable,  // the same script without the executable bit
  kBadInterpreter, // executable, but exec fails
  kDirectory,      // a directory of the name
};

struct Candidate {
  const char* name;
  Kind kind;
};

struct LaunchCase {
  const char* label;
  std::vector<Candidate> candidates;  // what lies on PATH
  const char* expected;               // the calculator that runs, or nullptr
};

std::ostream& operator<<(std::ostream& out, const LaunchCase& c) { return out << c.label; }

class CalculatorLaunchTest : public ::testing::TestWithParam<LaunchCase> {
 protected:
  void SetUp() override {
    // The calculators are started detached; as subreaper this process gets
    // them back when they end and reaps them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    dir_ = fs::temp_directory_path() / ("calculator-test-" + std::to_string(getpid()));
    bin_ = dir_ / "bin";
    fs::create_directories(bin_);
  }
  void TearDown() override {
    XvfbServer::WaitFor([] {
      e2e::ReapEndedChildren();
      return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
    });
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path RecordOf(const std::string& name) const { return dir_ / ("ran-" + name); }

  void Put(const Candidate& candidate) const {
    const fs::path path = bin_ / candidate.name;
    if (candidate.kind == Kind::kDirectory) {
      fs::create_directories(path);
      return;
    }
    const fs::path record = RecordOf(candidate.name);
    std::ofstream script(path);
    if (candidate.kind == Kind::kBadInterpreter) {
      script << "#!/nonexistent/interpreter\n";
    } else {
      // PATH holds only the stand-ins, hence /bin/mv; the rename makes the
      // record appear whole.
      script << "#!/bin/sh\n"
             << "printf '%s\\n' \"$#\" \"$@\" > '" << record.string() << ".partial'\n"
             << "exec /bin/mv '" << record.string() << ".partial' '" << record.string() << "'\n";
    }
    script.close();
    fs::permissions(path,
                    candidate.kind == Kind::kNotExecutable ? fs::perms(0644) : fs::perms(0755));
  }

  fs::path dir_;
  fs::path bin_;
};

// Starts the first calculator on PATH that can be started, with no
// arguments; if none can, reports false.
TEST_P(CalculatorLaunchTest, StartsTheFirstCalculatorThatCanStart) {
  const LaunchCase& c = GetParam();
  for (const Candidate& candidate : c.candidates) Put(candidate);
  ScopedEnv path("PATH", bin_.string());

  const bool started = shell::StartCalculator();

  EXPECT_EQ(started, c.expected != nullptr);
  if (c.expected) {
    const fs::path record = RecordOf(c.expected);
    ASSERT_TRUE(XvfbServer::WaitFor([&] { return fs::exists(record); }))
        << c.expected << " did not run";
    std::ifstream in(record);
    std::string argumentCount;
    std::getline(in, argumentCount);
    EXPECT_EQ(argumentCount, "0") << "it was given arguments";
  }
  for (const Candidate& candidate : c.candidates) {
    if (!c.expected || candidate.name != std::string(c.expected)) {
      EXPECT_FALSE(fs::exists(RecordOf(candidate.name))) << candidate.name << " ran as well";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Path, CalculatorLaunchTest,
    ::testing::Values(
        LaunchCase{"OnlyXcalc", {{"xcalc", Kind::kWorking}}, "xcalc"},
        LaunchCase{"GnomeBeforeXcalc",
                   {{"xcalc", Kind::kWorking}, {"gnome-calculator", Kind::kWorking}},
                   "gnome-calculator"},
        LaunchCase{"KcalcBeforeGalculatorAndQalculate",
                   {{"qalculate-gtk", Kind::kWorking},
                    {"galculator", Kind::kWorking},
                    {"kcalc", Kind::kWorking}},
                   "kcalc"},
        LaunchCase{"MateCalcBeforeQalculate",
                   {{"qalculate-gtk", Kind::kWorking}, {"mate-calc", Kind::kWorking}},
                   "mate-calc"},
        LaunchCase{"NoneOnPath", {}, nullptr},
        LaunchCase{"NotExecutable", {{"gnome-calculator", Kind::kNotExecutable}}, nullptr},
        LaunchCase{"FailsToStart", {{"gnome-calculator", Kind::kBadInterpreter}}, nullptr},
        LaunchCase{"DirectoryOfTheName", {{"xcalc", Kind::kDirectory}}, nullptr},
        LaunchCase{"NextOneAfterAFailure",
                   {{"gnome-calculator", Kind::kBadInterpreter}, {"xcalc", Kind::kWorking}},
                   "xcalc"},
        LaunchCase{"NextOneAfterANonExecutable",
                   {{"gnome-calculator", Kind::kNotExecutable}, {"kcalc", Kind::kWorking}},
                   "kcalc"}),
    [](const auto& info) { return std::string(info.param.label); });

// (An unset PATH is not tried: Qt then falls back to the system's default
// path and would start a real calculator.)
TEST(CalculatorLaunchPathTest, AnEmptyOrUselessPathStartsNothing) {
  for (const std::string& value :
       {std::string(), (fs::temp_directory_path() / "no-such-calculator-dir").string()}) {
    ScopedEnv path("PATH", value);
    EXPECT_FALSE(shell::StartCalculator()) << "PATH=" << value;
  }
}

}  // namespace
