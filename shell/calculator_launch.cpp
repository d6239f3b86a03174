#include "shell/calculator_launch.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace shell {
namespace {

// The desktops' own calculators first, the plain X one last.
const char* const kCalculators[] = {
    "gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "xcalc",
};

}  // namespace

bool StartCalculator() {
  for (const char* name : kCalculators) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (program.isEmpty()) continue;
    // The full path, no shell and no arguments: nothing else goes into the command.
    if (QProcess::startDetached(program, QStringList())) return true;
  }
  return false;
}

}  // namespace shell
