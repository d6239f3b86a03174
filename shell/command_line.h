#pragma once
// The program's command line, read before anything touches a display: the
// laboratory has only --help and --version of its own, and leaves Qt's
// options to Qt.

#include <optional>
#include <string>

namespace shell {

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  // With Error: what was wrong, in one Russian line.
  std::string error;
  // Qt's -display and -platform, so that the display session opens what Qt
  // will open.
  std::optional<std::string> display;
  std::optional<std::string> platform;
};

CommandLine ReadCommandLine(int argc, const char* const argv[]);

// The text of --help, ending in a newline.
std::string Usage();

}  // namespace shell
