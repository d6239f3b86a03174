/*
 * Gathers one time-stamped record per run from application events and clock wake-ups. Arm must
 * come before Click, since nothing is recorded until armed_ is set. Stop freezes the steps and
 * counters, while scene paints are still noted until Take, so the frame showing the final picture
 * can be found.
 */
#include "bench/run_observer.h"

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "bench/step_clock.h"
#include "window/pendulum_scene.h"
#include "window/unit1.h"

namespace bench {

RunObserver::RunObserver(TForm1& form, StepClock& clock)
    : lab_(form), form_(&form), scene_(form.Control<form::PendulumScene>("Img_nit")), answer_(form.Control("Edit5")) {
  qApp->installEventFilter(this);
  // Takes over the clock's single callback slot and captures this, so the observer must outlive
  // the clock's wake-ups.
  clock.woke = [this] { SeeStep(); };
}

int RunObserver::BallX() const { return scene_->PictureAt(lab::Picture::Img_ball).x(); }

void RunObserver::SeeStep() {
  if (!armed_ || stopped_ || BallX() == lastBallX_) return;
  lastBallX_ = BallX();
  record_.steps.push_back({WallClock::now(), lab_.Lab().State().stepCount});
}

void RunObserver::Arm(std::function<void()> stopped) {
  record_ = {};
  // Reserved ahead to keep reallocation out of the measured run.
  record_.steps.reserve(1024);
  record_.paints.reserve(4096);
  lastBallX_ = BallX();
  onStop_ = std::move(stopped);
  stopped_ = false;
  armed_ = true;
}

void RunObserver::Click(QPushButton* start) {
  record_.cpuAtClick = ProcessCpuSeconds();
  record_.click = WallClock::now();
  start->click();
  // The first step is drawn inside the click, with no wake-up to report it.
  SeeStep();
}

RunRecord RunObserver::Take() {
  armed_ = false;
  return std::move(record_);
}

bool RunObserver::eventFilter(QObject* watched, QEvent* event) {
  if (!armed_) return false;
  // The filter runs before the widget's handler, so a paint is stamped at its start.
  const WallTime now = WallClock::now();
  switch (event->type()) {
    case QEvent::Paint:
      if (watched == scene_) record_.paints.push_back(now);
      if (!stopped_) ++record_.widgetPaints;
      break;
    case QEvent::UpdateRequest:
      if (watched == form_ && !stopped_) ++record_.frames;
      break;
    case QEvent::EnabledChange:
      if (watched == answer_ && answer_->isEnabled() && !stopped_) {
        record_.cpuAtStop = ProcessCpuSeconds();
        record_.stop = now;
        stopped_ = true;
        QTimer::singleShot(0, this, [this] { onStop_(); });
      }
      break;
    default:
      break;
  }
  return false;
}

}  // namespace bench
