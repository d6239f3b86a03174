#include "bench/run_observer.h"

#include <QEvent>
#include <QTimer>

#include "window/unit1.h"

namespace bench {

RunObserver::RunObserver(TForm1& form) : form_(form) {
  form_.Img_ball->installEventFilter(this);
  form_.Img_nit->installEventFilter(this);
  form_.Edit5->installEventFilter(this);
}

void RunObserver::Arm(std::function<void()> stopped) {
  record_ = {};
  record_.steps.reserve(1024);
  record_.paints.reserve(4096);
  lastBallX_ = form_.Img_ball->x();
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
      if (watched == form_.Img_ball && !stopped_ && form_.Img_ball->x() != lastBallX_) {
        lastBallX_ = form_.Img_ball->x();
        record_.steps.push_back(now);
      }
      break;
    case QEvent::Paint:
      if (watched == form_.Img_nit) record_.paints.push_back(now);
      break;
    case QEvent::EnabledChange:
      if (watched == form_.Edit5 && form_.Edit5->isEnabled() && !stopped_) {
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
