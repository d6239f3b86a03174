// The program: one laboratory window per display, and the display given back
// on every way out.

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "assets/pictures.h"
#include "shell/display_session.h"
#include "shell/scoped_env.h"
#include "shell/standard_streams.h"
#include "shell/unix_signals.h"
#include "window/accessibility.h"
#include "window/form_builder.h"
#include "window/form_layout.h"
#include "window/unit1.h"
#include "window/wake_clock.h"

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
  shell::EnsureStandardStreams();
  // Caught from the start: a signal while the display is being switched
  // still ends through the window's close and the restore.
  shell::UnixSignals unixSignals;
  // Before any thread exists, and ended last.
  shell::DisplaySession session({static_cast<std::int16_t>(form::kLabScreen.width()),
                                 static_cast<std::int16_t>(form::kLabScreen.height())});
  switch (session.outcome()) {
    case shell::DisplaySession::Outcome::Run:
      break;
    case shell::DisplaySession::Outcome::NoDisplay:
      std::fprintf(stderr, "pendulum-lab: %s\n", session.Error().c_str());
      return 1;
    case shell::DisplaySession::Outcome::AnotherSilent:
      // The display stays as the running one keeps it; whoever started this
      // one should know why nothing came up.
      std::fputs("pendulum-lab: лаборатория уже запущена, но не отвечает\n", stderr);
      return 0;
    case shell::DisplaySession::Outcome::AnotherAnswered:
      return 0;
  }
  std::optional<QApplication> app;
  {
    // For Qt's start-up only: programs started later (the calculator) get
    // the user's own values back.
    const shell::ScopedEnv platform("QT_QPA_PLATFORM", session.QtPlatform());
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
  form::InstallAccessibleFactories();
  // Lets the desktop match the window to its menu entry.
  QGuiApplication::setDesktopFileName(QStringLiteral(PENDULUM_APP_ID));
  QApplication::setWindowIcon(QIcon(QString::fromLatin1(pictures::kIcon32)));
  // Qt started while the watchdog switched the display; the window is made
  // for the switched one.
  session.AwaitSwitch();
  form::SteadyWakeClock clock;
  TForm1 Form1(clock);
  Form1.CentreOn(session.SwitchedScreen());
  session.Serve(&Form1, [&Form1] { return BringToFront(Form1); });
  unixSignals.Listen();
  QObject::connect(&unixSignals, &shell::UnixSignals::terminationRequested, &Form1, &QWidget::close);
  Form1.show();
  return QApplication::exec();
}
