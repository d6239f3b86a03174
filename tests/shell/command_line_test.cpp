// What the command line asks for, before any display is touched.

#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using shell::CommandLine;
using Action = CommandLine::Action;

// Builds the argc and argv that main would get and parses them. The pointers lead into this
// function's own copy of the arguments, so they hold only until it returns.
CommandLine Read(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "pendulum-lab");
  std::vector<const char*> argv;
  // Taken only after the program name is in place: the insert shifts the strings and may
  // reallocate, which would leave earlier pointers stale.
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  // The closing null that main's argv has too; argc leaves it out, so {"-h"} gives argc 2 and
  // three entries.
  argv.push_back(nullptr);
  return shell::ReadCommandLine(static_cast<int>(arguments.size()), argv.data());
}

// One command line and what reading it must give. An empty optional means that no value is
// reported, which differs from an empty string.
struct Case {
  std::vector<std::string> arguments;
  Action action;
  std::string error;
  std::optional<std::string> display;
  std::optional<std::string> platform;
};

TEST(CommandLine, TellsOurOptionsFromQtsAndFromMistakes) {
  // An option that takes a value consumes the next argument whatever it looks like: after
  // -qwindowtitle, --help is a title, so that row expects Run.
  const Case cases[] = {
      {{}, Action::Run, "", {}, {}},
      {{"--help"}, Action::Help, "", {}, {}},
      {{"-h"}, Action::Help, "", {}, {}},
      {{"--version"}, Action::Version, "", {}, {}},
      // The first of ours decides, even after an option of Qt's.
      {{"-platform", "offscreen", "--version", "--help"}, Action::Version, "", {}, {}},
      {{"-platform", "offscreen"}, Action::Run, "", {}, "offscreen"},
      {{"--platform", "xcb", "-display", ":7"}, Action::Run, "", ":7", "xcb"},
      {{"-style", "Fusion", "-reverse", "-style=Windows", "-qwindowtitle", "--help"}, Action::Run, "", {}, {}},
      {{"-sync", "-geometry", "1024x768+0+0", "-name", "lab"}, Action::Run, "", {}, {}},
      {{"--bogus"}, Action::Error, "неизвестный параметр «--bogus»", {}, {}},
      {{"-v"}, Action::Error, "неизвестный параметр «-v»", {}, {}},
      {{"-style="}, Action::Error, "неизвестный параметр «-style=»", {}, {}},
      {{"-"}, Action::Error, "лишний аргумент «-»", {}, {}},
      {{"file.txt"}, Action::Error, "лишний аргумент «file.txt»", {}, {}},
      {{"-display"}, Action::Error, "у параметра «-display» нет значения", {}, {}},
      {{"-platform", "xcb", "--", "x"}, Action::Error, "неизвестный параметр «--»", {}, {}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.arguments) line += " " + a;
    SCOPED_TRACE("pendulum-lab" + line);
    const CommandLine read = Read(c.arguments);
    EXPECT_EQ(read.action, c.action);
    EXPECT_EQ(read.error, c.error);
    // Compared for Run alone: the --version row passes -platform offscreen yet lists no platform.
    if (c.action == Action::Run) {
      EXPECT_EQ(read.display, c.display);
      EXPECT_EQ(read.platform, c.platform);
    }
  }
}

TEST(CommandLine, UsageNamesOurOptionsAndTheManualPage) {
  const std::string usage = shell::Usage();
  // Looks for substrings only, so the wording and layout around them can change freely.
  for (const char* word : {"--help", "--version", "-platform", "man pendulum-lab"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(usage.back(), '\n');
}

}  // namespace
