#include "bench/run_observer.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include "window/unit1.h"

namespace bench {

RunObserver::RunObserver(TForm1& form)
    : lab_(form), form_(&form), ball_(form.Control("Img_ball")), canvas_(form.Control("Img_nit")), answer_(form.Control("Edit5")) {
  qApp->installEventFilter(this);
}

void RunObserver::Arm(std::function<void()> stopped) {
  record_ = {};
  record_.steps.reserve(1024);
  record_.paints.reserve(4096);
  lastBallX_ = ball_->x();
  onStop_ = std::move(stopped);
  stopped_ = false;
  armed_ = true;
}

void RunObserver::MarkClick() {
  record_.cpuAtClick = ProcessCpuSeconds();
  record_.click = WallClock::now();
}

RunRecord RunObserver::Take() {
  armed_ = false;
  return std::move(record_);
}

bool RunObserver::eventFilter(QObject* watched, QEvent* event) {
  if (!armed_) return false;
  const WallTime now = WallClock::now();
  switch (event->type()) {
    case QEvent::Move:
      // A step sets the ball's left, then its top: only the first move is
      // the step.
      if (watched == ball_ && !stopped_ && ball_->x() != lastBallX_) {
        lastBallX_ = ball_->x();
        record_.steps.push_back({now, lab_.Lab().State().stepCount});
      }
      break;
    case QEvent::Paint:
      if (watched == canvas_) record_.paints.push_back(now);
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
