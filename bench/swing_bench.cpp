// Runs of the real window in the real event loop, at every amplitude and
// length, timed from outside: wall time against the nominal time, each step's
// time on screen, and the process's CPU load. With --busy-poll the same steps
// are drawn with a busy-polling wait instead, for the CPU comparison.
//
// --setting=A,L,N runs only amplitude A cm, length L cm, N oscillations, to
// profile one case. Prints one tab-separated line per run for run_bench.sh:
//   run   platform amplitude length swings nominal wall ratio
//         errMedianMs errP99Ms cpuPercent steps missedFrames
//         framesPerStep widgetPaintsPerStep
//   poll  platform amplitude length swings nominal wall ratio cpuPercent steps

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/bench_settings.h"
#include "bench/busy_poll_run.h"
#include "bench/run_observer.h"
#include "bench/step_clock.h"
#include "lab/lab_state.h"
#include "window/unit1.h"
#include "window/up_down.h"

namespace {

using bench::NominalSeconds;
using bench::Setting;

// Nearest rank.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// The first frame painted at or after `from` and before `until`.
const bench::WallTime* FirstPaint(const std::vector<bench::WallTime>& paints, bench::WallTime from,
                                  bench::WallTime until) {
  const auto it = std::lower_bound(paints.begin(), paints.end(), from);
  return it != paints.end() && *it < until ? &*it : nullptr;
}

class Driver {
 public:
  Driver(TForm1& form, bench::StepClock& clock, std::vector<Setting> settings, bool busyPoll, int pollSwings)
      : form_(form), observer_(form, clock), busyPoll_(busyPoll), pollSwings_(pollSwings), settings_(std::move(settings)) {}

  int failures = 0;

  void Next() {
    if (index_ == settings_.size()) {
      QApplication::exit(failures == 0 ? 0 : 1);
      return;
    }
    Configure(settings_[index_]);
    // Let the set-up frames go out before the clock starts.
    QTimer::singleShot(300, &form_, [this] { busyPoll_ ? PollRun() : Run(); });
  }

 private:
  // As the pupil does it: reset, then the spinners.
  void Configure(const Setting& s) {
    form_.Control<QPushButton>("Btn_sbros")->click();
    const auto set = [this](const char* name, int position) {
      auto* spinner = form_.Control<form::UpDown>(name);
      spinner->StepBy(position - spinner->Position());
    };
    set("UpDown2", s.lengthCm);
    set("UpDown3", s.swings);
    set("UpDown1", s.amplitudeCm);
  }

  const Setting& Current() const { return settings_[index_]; }
  int StepCount(int swings) const { return bench::StepCount(Current(), swings); }

  void Fail(const char* what) {
    std::fprintf(stderr, "swing_bench: %s at amplitude %d cm, length %d cm, %d oscillations\n", what,
                 Current().amplitudeCm, Current().lengthCm, Current().swings);
    ++failures;
  }

  void Run() {
    if (!form_.Control<QPushButton>("Btn_pusk")->isEnabled()) {
      Fail("the start button is disabled");
      Advance();
      return;
    }
    const double nominal = NominalSeconds(Current(), Current().swings);
    const int generation = ++generation_;
    observer_.Arm([this] { QTimer::singleShot(200, &form_, [this] { Finish(); }); });
    // A run that never stops is a failure, not a hang.
    QTimer::singleShot(static_cast<int>(nominal * 2000) + 5000, &form_, [this, generation] {
      if (generation != generation_) return;
      observer_.Take();
      Fail("the run did not stop");
      Advance();
    });
    observer_.Click(form_.Control<QPushButton>("Btn_pusk"));
  }

  void Finish() {
    ++generation_;
    const bench::RunRecord r = observer_.Take();
    const Setting& s = Current();
    const int steps = StepCount(s.swings);
    if (r.steps.empty() || r.steps.front().count != 0 || r.steps.back().count >= steps) {
      Fail("the run drew steps outside its count");
      Advance();
      return;
    }
    const double stepTime = form_.Lab().State().stepTime;
    const double nominal = NominalSeconds(s, s.swings);
    const double wall = bench::Seconds(r.stop - r.click);

    // Each step drawn is on screen from the frame that shows it to the frame
    // that shows the next one (or the picture Stop leaves), for the steps it
    // stands for: one, or more where a stall passed some unseen.
    int missed = 0;
    std::vector<bench::WallTime> shown;
    shown.reserve(r.steps.size() + 1);
    for (std::size_t k = 0; k < r.steps.size(); ++k) {
      const bench::WallTime until = k + 1 < r.steps.size() ? r.steps[k + 1].at : r.stop;
      const bench::WallTime* frame = FirstPaint(r.paints, r.steps[k].at, until);
      if (!frame) ++missed;
      shown.push_back(frame ? *frame : r.steps[k].at);
    }
    const bench::WallTime* last = FirstPaint(r.paints, r.stop, bench::WallTime::max());
    shown.push_back(last ? *last : r.stop);
    std::vector<double> errors;
    errors.reserve(r.steps.size());
    for (std::size_t k = 0; k + 1 < shown.size(); ++k) {
      const int until = k + 1 < r.steps.size() ? r.steps[k + 1].count : steps;
      const double held = (until - r.steps[k].count) * stepTime;
      errors.push_back(std::abs(bench::Seconds(shown[k + 1] - shown[k]) - held) * 1000.0);
    }

    std::printf("run\t%s\t%d\t%d\t%d\t%.4f\t%.4f\t%.5f\t%.3f\t%.3f\t%.2f\t%d\t%d\t%.2f\t%.2f\n",
                qPrintable(QGuiApplication::platformName()), s.amplitudeCm, s.lengthCm, s.swings, nominal, wall,
                wall / nominal, Percentile(errors, 50), Percentile(errors, 99),
                100.0 * (r.cpuAtStop - r.cpuAtClick) / wall, steps, missed, double(r.frames) / steps,
                double(r.widgetPaints) / steps);
    std::fflush(stdout);
    Advance();
  }

  void PollRun() {
    const Setting& s = Current();
    const bench::BusyPollFigures f = bench::RunBusyPoll(form_, pollSwings_);
    const double nominal = NominalSeconds(s, pollSwings_);
    std::printf("poll\t%s\t%d\t%d\t%d\t%.4f\t%.4f\t%.5f\t%.2f\t%d\n", qPrintable(QGuiApplication::platformName()),
                s.amplitudeCm, s.lengthCm, pollSwings_, nominal, f.wallSeconds, f.wallSeconds / nominal,
                100.0 * f.cpuSeconds / f.wallSeconds, f.steps);
    std::fflush(stdout);
    Advance();
  }

  void Advance() {
    ++index_;
    QTimer::singleShot(0, &form_, [this] { Next(); });
  }

  TForm1& form_;
  bench::RunObserver observer_;
  bool busyPoll_;
  int pollSwings_;
  std::vector<Setting> settings_;
  std::size_t index_ = 0;
  int generation_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  bool busyPoll = false;
  int pollSwings = 1;
  std::vector<Setting> settings = bench::Settings();
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--busy-poll") == 0) {
      busyPoll = true;
    } else if (std::strncmp(argv[i], "--poll-swings=", 14) == 0) {
      pollSwings = std::max(1, std::atoi(argv[i] + 14));
    } else if (const std::optional<Setting> only = bench::ParseSetting(argv[i])) {
      settings = {*only};
    } else {
      std::fprintf(stderr, "usage: %s [--busy-poll [--poll-swings=N]] [--setting=AMPLITUDE,LENGTH,SWINGS]\n", argv[0]);
      return 2;
    }
  }
  bench::StepClock clock;
  TForm1 form(clock);
  form.show();
  Driver driver(form, clock, std::move(settings), busyPoll, pollSwings);
  // The window is up and painted before the first run.
  QTimer::singleShot(500, &form, [&driver] { driver.Next(); });
  return app.exec();
}
