// The program: one laboratory window per display, and the display given back
// on every way out.

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "assets/pictures.h"
#include "shell/command_line.h"
#include "shell/descriptor_limit.h"
#include "shell/display_session.h"
#include "shell/display_watchdog.h"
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
void BringToFront(QWidget& window) {
  if (window.isMinimized()) window.showNormal();
  window.raise();
}

QtMessageHandler qtMessages = nullptr;

// Qt waits for ever for a thread it could not start (for its D-Bus
// connection, say, under a memory limit): ended at once instead, and the
// watchdog gives the display back.
void EndWhenAThreadCannotStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (qtMessages) qtMessages(type, context, message);
  if (message.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
    std::fputs("pendulum-lab: Qt не может запустить поток: не хватает памяти или других ресурсов\n", stderr);
    std::fflush(stderr);
    ::_exit(1);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  shell::DisplayWatchdog::RunIfStartedAsOne(argc, argv);
  shell::EnsureStandardStreams();
  // Asked what it is, the program answers without touching any display.
  const shell::CommandLine commandLine = shell::ReadCommandLine(argc, argv);
  switch (commandLine.action) {
    case shell::CommandLine::Action::Run:
      break;
    case shell::CommandLine::Action::Help:
      std::fputs(shell::Usage().c_str(), stdout);
      return 0;
    case shell::CommandLine::Action::Version:
      std::puts("pendulum-lab " PENDULUM_VERSION);
      return 0;
    case shell::CommandLine::Action::Error:
      std::fprintf(stderr, "pendulum-lab: %s\n%s", commandLine.error.c_str(), shell::Usage().c_str());
      return 2;
  }
  // The session claims, switches and restores the display Qt is told to open.
  if (commandLine.display) setenv("DISPLAY", commandLine.display->c_str(), 1);
  if (commandLine.platform) setenv("QT_QPA_PLATFORM", commandLine.platform->c_str(), 1);
  if (const std::optional<std::string> why = shell::EnsureDescriptors()) {
    std::fprintf(stderr, "pendulum-lab: %s\n", why->c_str());
    return 1;
  }
  // Caught from the start. Until the event loop runs, a signal ends the
  // program at once (a display may never answer) and the watchdog gives the
  // display back; from then on it closes the window, and the program
  // restores the display itself.
  shell::UnixSignals unixSignals(shell::UnixSignals::Early::kEnds);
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
  qtMessages = qInstallMessageHandler(EndWhenAThreadCannotStart);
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
  // The claim taken for good by another client: this laboratory ends.
  session.Serve(
      &Form1, [&Form1] { return static_cast<unsigned long>(Form1.winId()); }, [&Form1] { BringToFront(Form1); },
      [&Form1] { Form1.close(); });
  unixSignals.Listen();
  QObject::connect(&unixSignals, &shell::UnixSignals::terminationRequested, &Form1, &QWidget::close);
  Form1.show();
  return QApplication::exec();
}
