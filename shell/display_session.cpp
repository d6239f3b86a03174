#include "shell/display_session.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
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
// A real monitor takes a second or two to change its mode; a watchdog that
// has not ended the switch long after that does not answer.
constexpr auto kSwitchTime = std::chrono::seconds(10);
// The claim waits five seconds at most for a running laboratory's answer.
constexpr unsigned kClaimSeconds = 10;

// The screen's size in the server's pixels, to a pixel: Qt's geometry is in
// its own, scaled ones.
bool Shows(const QScreen& screen, ScreenSize size) {
  const double ratio = screen.devicePixelRatio();
  return std::abs(std::lround(screen.geometry().width() * ratio) - size.width) <= 1 &&
         std::abs(std::lround(screen.geometry().height() * ratio) - size.height) <= 1;
}

// Waits, in an event loop of its own, until Qt's screen `screenOf` returns
// shows `size` (looked up each time: Qt may replace its screens as it takes
// in a change), there is no such screen, or the time is up.
void AwaitQtShowing(ScreenSize size, const std::function<QScreen*()>& screenOf) {
  QEventLoop loop;
  const auto done = [&] {
    QScreen* screen = screenOf();
    return !screen || Shows(*screen, size);
  };
  if (done()) return;
  const auto check = [&] {
    if (done()) loop.quit();
  };
  const auto watch = [&](QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, &loop, check);
  };
  for (QScreen* screen : QGuiApplication::screens()) watch(screen);
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &loop, [&](QScreen* screen) {
    watch(screen);
    check();
  });
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &loop, check, Qt::QueuedConnection);
  QTimer::singleShot(kQtHearsOfTheSwitch, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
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
  InstanceClaim::Taken taken;
  {
    // A server that took the connection may still never answer.
    const char* name = std::getenv("DISPLAY");
    const DisplayDeadline deadline(kClaimSeconds, kCannotConnect + UnreachableX11(name ? name : ""));
    taken = InstanceClaim::Take(std::move(display.x11), display.screen);
  }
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
  watchdog_ = DisplayWatchdog::StartSwitching(size, claim_->Descriptor());
  switching_ = true;
  size_ = size;
}

void DisplaySession::AwaitSwitch() {
  if (!switching_) return;
  switching_ = false;
  const DisplayWatchdog::Switched switched =
      watchdog_ ? watchdog_->AwaitSwitch(kSwitchTime) : DisplayWatchdog::Switched{};
  if (!switched.over) {
    // It could not be forked, died, or did not answer (killed then): a new
    // one, and the switch finished here. What it found before it changed
    // anything stays what is restored.
    saved_ = switched.found;
    ReplaceWatchdog();
    std::optional<SavedScreen> found = SaveAndSwitch(size_.width, size_.height, [this](const SavedScreen& now) {
      if (!saved_ && watchdog_) watchdog_->Arm(now);
    });
    if (!saved_) saved_ = std::move(found);
    return;
  }
  saved_ = switched.found;
  // The window is placed on Qt's idea of the screen: not before Qt has
  // taken in the switch.
  if (QGuiApplication::instance() && switched.reached) {
    AwaitQtShowing(*switched.reached, [this] { return SwitchedScreen(); });
  }
}

DisplaySession::~DisplaySession() {
  if (!claim_) return;
  // Whatever ended the program, the switch is over before it is undone.
  AwaitSwitch();
  if (saved_) RestoreScreen(*saved_);
  // Restored (or nothing to restore): the watchdog ends and is reaped here,
  // before the claim goes.
  watchdog_.reset();
}

void DisplaySession::ReplaceWatchdog() {
  if (!claim_) return;
  // Let go of the old one's socket before it closes.
  if (watching_) {
    watching_->setEnabled(false);
    watching_->deleteLater();
  }
  // The new one first: the display is never unguarded.
  std::unique_ptr<DisplayWatchdog> old = std::move(watchdog_);
  watchdog_ = DisplayWatchdog::StartAnew(saved_, claim_->Descriptor());
  old.reset();
  if (context_) WatchWatchdog();
}

void DisplaySession::WatchWatchdog() {
  if (!watchdog_ || watchdog_->Descriptor() < 0) return;
  watching_ = new QSocketNotifier(watchdog_->Descriptor(), QSocketNotifier::Read, context_);
  QObject::connect(watching_, &QSocketNotifier::activated, context_, [this] {
    // Gone (killed, say): nothing would give the display back should the
    // program die now.
    if (watchdog_->Ended()) ReplaceWatchdog();
  });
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

void DisplaySession::Serve(QObject* context, std::function<unsigned long()> window,
                           std::function<void()> bringToFront, std::function<void()> lost) {
  if (!claim_) return;
  // A claim taken anew, on a connection of its own, is held by a new watchdog.
  context_ = context;
  claim_->Serve(context, {std::move(window), std::move(bringToFront), [this] { ReplaceWatchdog(); }, std::move(lost)});
  WatchWatchdog();
}

}  // namespace shell
