#pragma once
// The two clocks every figure is read from: the steady wall clock the
// laboratory itself runs on, and the CPU time of the whole process (all its
// threads, Qt's X11 reader included).

#include <time.h>

#include <chrono>

namespace bench {

using WallClock = std::chrono::steady_clock;
using WallTime = WallClock::time_point;

inline double Seconds(WallClock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace bench
