// The program: one laboratory window, and the display given back on every way
// out.

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include "assets/pictures.h"
#include "window/display_watchdog.h"
#include "window/fonts.h"
#include "window/form_layout.h"
#include "window/picture_cache.h"
#include "window/unit1.h"
#include "window/unix_signals.h"

int main(int argc, char* argv[]) {
  // Before any thread exists, so the watchdog is a clean copy of the process.
  shell::DisplayWatchdog::Start();
  // Runs while Qt starts, then while the window is built.
  FontWarmUp fonts({form::kSerif});
  QApplication app(argc, argv);
  fonts.ApplicationReady();
  // Decoded while the window is built.
  pictures::Preload preload;
  // Lets the desktop match the window to its menu entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("invalid.pendulum_lab.PendulumLab"));
  TForm1 Form1;
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(pictures::Take(pictures::kIcon32), Qt::NoFormatConversion)));
  shell::UnixSignals unixSignals;
  QObject::connect(&unixSignals, &shell::UnixSignals::terminationRequested, &Form1, &QWidget::close);
  Form1.show();
  const int status = app.exec();
  fonts.Wait();
  return status;
}
