// The program: one laboratory window, and the display given back on every way
// out.

#include <QApplication>
#include <QIcon>

#include "assets/pictures.h"
#include "window/display_watchdog.h"
#include "window/form_builder.h"
#include "window/unit1.h"
#include "window/unix_signals.h"

int main(int argc, char* argv[]) {
  // Before any thread exists, so the watchdog is a clean copy of the process.
  shell::DisplayWatchdog::Start();
  QApplication app(argc, argv);
  QApplication::setFont(form::BaseFont());
  // Lets the desktop match the window to its menu entry.
  QGuiApplication::setDesktopFileName(QStringLiteral(PENDULUM_APP_ID));
  QApplication::setWindowIcon(QIcon(QString::fromLatin1(pictures::kIcon32)));
  TForm1 Form1;
  shell::UnixSignals unixSignals;
  QObject::connect(&unixSignals, &shell::UnixSignals::terminationRequested, &Form1, &QWidget::close);
  Form1.show();
  return app.exec();
}
