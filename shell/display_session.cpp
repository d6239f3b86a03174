#include "shell/display_session.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "shell/display_apply.h"
#include "shell/display_connection.h"
#include "shell/display_watchdog.h"
#include "shell/single_instance.h"

namespace shell {
namespace {

// Qt reads the screens when it connects; where that came before the switch,
// it hears of the new size from the server a moment later. Long enough for
// a loaded machine, short enough that a server that never says so costs
// little: the window refits to its screen when Qt hears of it anyway.
constexpr auto kQtHearsOfTheSwitch = std::chrono::seconds(1);

// The screen's size in the server's pixels, to a pixel: Qt's geometry is in
// its own, scaled ones.
bool Shows(const QScreen& screen, ScreenSize size) {
  const double ratio = screen.devicePixelRatio();
  return std::abs(std::lround(screen.geometry().width() * ratio) - size.width) <= 1 &&
         std::abs(std::lround(screen.geometry().height() * ratio) - size.height) <= 1;
}

}  // namespace

DisplaySession::DisplaySession(ScreenSize size) {
  DisplayChoice display = ChooseDisplay();
  if (display.qtPlatform.empty()) {
    error_ = std::move(display.error);
    return;
  }
  qtPlatform_ = std::move(display.qtPlatform);
  if (!display.x11) {
    // Only X11 has a mode to switch and a display to keep to one laboratory.
    outcome_ = Outcome::Run;
    return;
  }
  // Before anything touches the display: a second start leaves it alone.
  InstanceClaim::Taken taken = InstanceClaim::Take(std::move(display.x11), display.screen);
  if (!taken.claim) {
    outcome_ = taken.otherAnswered ? Outcome::AnotherAnswered : Outcome::AnotherSilent;
    return;
  }
  claim_ = std::move(taken.claim);
  outcome_ = Outcome::Run;
  // The watchdog holds the claim until the display is restored, so that no
  // new start finds it still switched. It saves and switches the display
  // itself while Qt starts here (AwaitSwitch): those twenty-odd round trips
  // to the X server took a tenth of the start-up.
  DisplayWatchdog::StartSwitching(size, claim_->Descriptor());
  switching_ = true;
  size_ = size;
}

void DisplaySession::AwaitSwitch() {
  if (!switching_) return;
  switching_ = false;
  DisplayWatchdog::Switched switched = DisplayWatchdog::AwaitSwitch();
  if (switched.told) {
    saved_ = std::move(switched.found);
    // The window is placed on Qt's idea of the screen: not before Qt has
    // taken in the switch.
    if (!QGuiApplication::instance() || !switched.reached) return;
    const auto deadline = std::chrono::steady_clock::now() + kQtHearsOfTheSwitch;
    // Looked up each time: Qt may replace its screens as it takes in a change.
    for (QScreen* screen = SwitchedScreen(); screen && !Shows(*screen, *switched.reached);
         screen = SwitchedScreen()) {
      if (std::chrono::steady_clock::now() >= deadline) break;
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      QThread::msleep(1);
    }
    return;
  }
  // No watchdog (it could not be forked, or died before it changed
  // anything): switched here, as the display is.
  saved_ = SaveAndSwitch(size_.width, size_.height, DisplayWatchdog::Arm);
}

DisplaySession::~DisplaySession() {
  if (!claim_) return;
  // Whatever ended the program, the switch is over before it is undone.
  AwaitSwitch();
  if (saved_) RestoreScreen(*saved_);
  // Restored (or nothing to restore): the watchdog ends and is reaped here.
  DisplayWatchdog::Disarm();
}

QScreen* DisplaySession::SwitchedScreen() const {
  // Qt's xcb platform names each screen after its RandR output.
  if (!saved_ || saved_->output.empty()) return nullptr;
  const QString name = QString::fromStdString(saved_->output);
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) return screen;
  }
  return nullptr;
}

void DisplaySession::Serve(QObject* context, std::function<unsigned long()> bringToFront) {
  if (claim_) claim_->Serve(context, std::move(bringToFront));
}

}  // namespace shell
