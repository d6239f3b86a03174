#pragma once
// Watches a run of the real window from outside, through an application
// event filter and the clock: every step moves the ball sideways (at the
// start click or in a wake-up of the clock), every frame repaints the scene,
// and Stop enables the answer field. It counts what the run costs in paints:
// the window's frames (each one paint of the backing store and one flush)
// and the widgets' paint events.

#include <QObject>
#include <functional>
#include <vector>

#include "bench/bench_clock.h"

class QPushButton;
class QWidget;
class TForm1;

namespace form {
class PendulumScene;
}  // namespace form

namespace bench {

class StepClock;

// A step drawn: when the ball reached its place, and the laboratory's count
// of steps then (after a stall the steps passed unseen are in it).
struct DrawnStep {
  WallTime at;
  int count = 0;
};

struct RunRecord {
  WallTime click;
  WallTime stop;
  double cpuAtClick = 0;
  double cpuAtStop = 0;
  std::vector<DrawnStep> steps;  // the ball reached its new place
  std::vector<WallTime> paints;  // the scene was painted
  int frames = 0;                // the window painted and flushed what changed
  int widgetPaints = 0;          // paint events of any widget of it
};

class RunObserver : public QObject {
 public:
  RunObserver(TForm1& form, StepClock& clock);

  // Starts a record; `stopped` runs (from the event loop, not inside Stop)
  // once the run has stopped.
  void Arm(std::function<void()> stopped);
  // Clicks `start`, which takes the run's first step.
  void Click(QPushButton* start);
  // Ends the record; frames painted after Stop are in it.
  RunRecord Take();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int BallX() const;
  void SeeStep();

  TForm1& lab_;
  QWidget* form_;
  form::PendulumScene* scene_;
  QWidget* answer_;
  bool armed_ = false;
  bool stopped_ = false;
  int lastBallX_ = 0;
  RunRecord record_;
  std::function<void()> onStop_;
};

}  // namespace bench
