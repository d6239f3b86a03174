#pragma once
// Watches a run of the real window from outside, through an application
// event filter only: every step moves the ball sideways (a Move of Img_ball
// with a new x), every frame repaints the thread canvas, and Stop enables the
// answer field. It counts what the run costs in paints: the window's frames
// (each one paint of the backing store and one flush) and the widgets'
// paint events.

#include <QObject>
#include <functional>
#include <vector>

#include "bench/bench_clock.h"

class QWidget;
class TForm1;

namespace bench {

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
  std::vector<WallTime> paints;  // the thread canvas was painted
  int frames = 0;                // the window painted and flushed what changed
  int widgetPaints = 0;          // paint events of any widget of it
};

class RunObserver : public QObject {
 public:
  explicit RunObserver(TForm1& form);

  // Starts a record; `stopped` runs (from the event loop, not inside Stop)
  // once the run has stopped.
  void Arm(std::function<void()> stopped);
  void MarkClick();
  // Ends the record; frames painted after Stop are in it.
  RunRecord Take();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TForm1& lab_;
  QWidget* form_;
  QWidget* ball_;
  QWidget* canvas_;
  QWidget* answer_;
  bool armed_ = false;
  bool stopped_ = false;
  int lastBallX_ = 0;
  RunRecord record_;
  std::function<void()> onStop_;
};

}  // namespace bench
