/*
 * Walks the arguments once from left to right, sorting them into the program's own options, Qt's
 * flags, Qt's options with a joined value and Qt's options followed by a value. It stops at the
 * first argument that settles the outcome: help, version or an error. Qt's options are only
 * checked and passed over, except that the values of -display and -platform are also copied into
 * the result.
 */
#include "shell/command_line.h"

#include <array>
#include <string_view>

namespace shell {

namespace {

// Qt's own options (QGuiApplication, QApplication and the xcb plugin) that
// take the next argument as their value.
constexpr std::array<std::string_view, 16> kQtOptionsWithValue{
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-qwindowgeometry", "-qwindowicon",
    "-qwindowtitle", "-session", "-style", "-stylesheet", "-display", "-geometry", "-title", "-icon",
    "-name", "-visual"};
constexpr std::array<std::string_view, 7> kQtFlags{"-reverse", "-widgetcount", "-testability", "-nograb",
                                                  "-dograb", "-sync", "-cmap"};
// Qt also takes these as "-style=NAME" and so on.
constexpr std::array<std::string_view, 3> kQtOptionsWithJoinedValue{"-style=", "-stylesheet=", "-qmljsdebugger="};

template <std::size_t N>
bool OneOf(std::string_view option, const std::array<std::string_view, N>& options) {
  for (const std::string_view o : options) {
    if (option == o) return true;
  }
  return false;
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const argv[]) {
  CommandLine line;
  // Returns a copy of the line, so a display or platform read before the faulty argument stays in
  // it beside the error.
  auto fail = [&line](std::string error) {
    line.action = CommandLine::Action::Error;
    line.error = std::move(error);
    return line;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::Help;
      return line;
    }
    if (argument == "--version") {
      line.action = CommandLine::Action::Version;
      return line;
    }
    // The size test comes first because argument[0] needs a character to read; an empty argument
    // and a lone "-" end here too.
    if (argument.size() < 2 || argument[0] != '-') {
      return fail("лишний аргумент «" + std::string(argument) + "»");
    }
    // Qt reads "--option" as "-option".
    const std::string_view option = argument.substr(0, 2) == "--" ? argument.substr(1) : argument;
    if (OneOf(option, kQtFlags)) continue;
    bool joined = false;
    for (const std::string_view prefix : kQtOptionsWithJoinedValue) {
      // The size must exceed the prefix: "-style=Fusion" has 13 characters against 7 and passes,
      // while a bare "-style=" is reported as unknown.
      joined = joined || (option.size() > prefix.size() && option.substr(0, prefix.size()) == prefix);
    }
    if (joined) continue;
    if (!OneOf(option, kQtOptionsWithValue)) {
      return fail("неизвестный параметр «" + std::string(argument) + "»");
    }
    if (i + 1 >= argc) return fail("у параметра «" + std::string(argument) + "» нет значения");
    // Stepping over the value keeps it from being read as an option: in "-title --help" the second
    // word is a title, and no help is shown.
    const std::string value = argv[++i];
    // Given twice, the last value counts.
    if (option == "-display") line.display = value;
    if (option == "-platform") line.platform = value;
  }
  return line;
}

std::string Usage() {
  return "Использование: pendulum-lab [ПАРАМЕТР Qt]...\n"
         "Виртуальная лабораторная работа: определение ускорения свободного падения\n"
         "с помощью математического маятника. На время работы дисплей X11\n"
         "переключается на 1024 × 768 и затем возвращается.\n"
         "\n"
         "  -h, --help     показать эту справку и выйти\n"
         "      --version  показать версию и выйти\n"
         "\n"
         "Принимаются и параметры Qt (-platform, -display, -style и другие).\n"
         "Подробнее: man pendulum-lab\n";
}

}  // namespace shell
