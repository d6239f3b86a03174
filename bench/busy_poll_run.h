#pragma once
// The yardstick for the run's CPU load: the simplest way to wait, a loop
// inside the start handler that draws a step and then polls the millisecond
// tick clock, dispatching pending events, until the step's time is up. It
// draws exactly what a step of the laboratory draws, on the same window.

class TForm1;

namespace bench {

struct BusyPollFigures {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  int steps = 0;
};

// Runs `swings` oscillations at the window's current settings (amplitude,
// length and step time as the laboratory computed them). Returns when done.
BusyPollFigures RunBusyPoll(TForm1& form, int swings);

}  // namespace bench
