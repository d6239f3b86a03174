// The program: one laboratory window per display, and the display given back
// on every way out.

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "assets/pictures.h"
#include "window/display_connection.h"
#include "window/display_watchdog.h"
#include "window/form_builder.h"
#include "window/scoped_env.h"
#include "window/single_instance.h"
#include "window/unit1.h"
#include "window/unix_signals.h"

namespace {

// The claim asks for the focus itself, with the time of the request: Qt's
// own request would carry the time of the last event it saw.
unsigned long BringToFront(QWidget& window) {
  if (window.isMinimized()) window.showNormal();
  window.raise();
  return window.winId();
}

}  // namespace

int main(int argc, char* argv[]) {
  shell::DisplayChoice display = shell::ChooseDisplay();
  if (display.qtPlatform.empty()) {
    std::fprintf(stderr, "pendulum-lab: %s\n", display.error.c_str());
    return 1;
  }
  std::unique_ptr<shell::InstanceClaim> claim;
  const bool onX11 = display.x11 != nullptr;
  if (onX11) {
    // Before anything touches the display: a second start leaves it alone.
    shell::InstanceClaim::Taken taken = shell::InstanceClaim::Take(std::move(display.x11), display.screen);
    if (!taken.claim) {
      // The display stays as the running one keeps it; whoever started this
      // one should know why nothing came up.
      if (!taken.otherAnswered) std::fputs("pendulum-lab: лаборатория уже запущена, но не отвечает\n", stderr);
      return 0;
    }
    claim = std::move(taken.claim);
    // Only X11 has a display mode to give back. Before any thread exists, so
    // the watchdog is a clean copy of the process; it holds the claim until
    // the display is restored, so that no new start finds it still switched.
    shell::DisplayWatchdog::Start(claim->Descriptor());
  }
  std::optional<QApplication> app;
  {
    // For Qt's start-up only: programs started later (the calculator) get
    // the user's own values back.
    const shell::ScopedEnv platform("QT_QPA_PLATFORM", display.qtPlatform);
    app.emplace(argc, argv);
  }
  // What Qt draws itself (the answer field's context menu, say)
  // speaks Russian like the window, whatever the user's locale.
  QTranslator qtRussian;
  if (qtRussian.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&qtRussian);
  }
  QApplication::setFont(form::BaseFont());
  // Lets the desktop match the window to its menu entry.
  QGuiApplication::setDesktopFileName(QStringLiteral(PENDULUM_APP_ID));
  QApplication::setWindowIcon(QIcon(QString::fromLatin1(pictures::kIcon32)));
  TForm1 Form1;
  if (claim) claim->Serve(&Form1, [&Form1] { return BringToFront(Form1); });
  shell::UnixSignals unixSignals;
  QObject::connect(&unixSignals, &shell::UnixSignals::terminationRequested, &Form1, &QWidget::close);
  Form1.show();
  return QApplication::exec();
}
