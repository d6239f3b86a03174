/*
 * Walks the bob between its two turning points, one step per pass, and measures wall and CPU time
 * over the whole walk. Amplitude, pivot and step time are copied from the laboratory's state
 * before the loop; inside it the laboratory gives only the thread end's height. Events, the time
 * display's among them, are dispatched only during each step's wait.
 */
#include "bench/busy_poll_run.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <cstdint>

#include "bench/bench_clock.h"
#include "lab/number_text.h"
#include "window/pendulum_scene.h"
#include "window/unit1.h"

namespace bench {

namespace {

// A 32-bit millisecond tick count: the coarse clock such a wait polls.
std::uint32_t Ticks() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(WallClock::now().time_since_epoch()).count());
}

}  // namespace

BusyPollFigures RunBusyPoll(TForm1& form, int swings) {
  const lab::LabState& s = form.Lab().State();
  const int pivotX = s.pivotX;
  const int pivotY = s.pivotY;
  const int amplitudePx = s.amplitudePx;
  const double stepTime = s.stepTime;
  int bobX = pivotX + amplitudePx;
  int stepDx = lab::kStepPx;
  double elapsedTime = 0;
  auto* scene = form.Control<form::PendulumScene>("Img_nit");
  auto* timeField = form.Control<QLineEdit>("Edit4");

  // The time display ticks during the wait, as Timer1 does in a run.
  QTimer display;
  // Captures locals by reference, which is sound because the timer is itself a local and is
  // stopped before the return.
  display.setInterval(20);
  QObject::connect(&display, &QTimer::timeout,
                   [&] { timeField->setText(QString::fromStdString(lab::FormatFixed(elapsedTime))); });
  display.start();

  const int steps = 2 * amplitudePx * swings;
  const double cpu0 = ProcessCpuSeconds();
  const WallTime wall0 = WallClock::now();
  for (int step = 0; step < steps; ++step) {
    // Turns are tested before the move: with pivot 100 and amplitude 30, 130 > 129 sends the first
    // step left and 70 < 71 sends the bob back.
    if (bobX > pivotX + amplitudePx - 1) stepDx = -lab::kStepPx;
    if (bobX < pivotX - amplitudePx + 1) stepDx = +lab::kStepPx;
    bobX += stepDx;
    const int bobY = form.Lab().ThreadEndY(bobX);
    scene->DrawLine({pivotX, pivotY}, {bobX, bobY}, Qt::black);
    // From the thread area's coordinates to the window's, then from the ball's centre to its
    // corner.
    const QPoint ball(bobX + lab::kThreadAreaLeft - lab::kBallHalf, bobY + lab::kThreadAreaTop - lab::kBallHalf);
    scene->MovePicture(lab::Picture::Img_ball, ball);
    scene->MovePicture(lab::Picture::Img_ten, {ball.x() - lab::kShadowShift, scene->PictureAt(lab::Picture::Img_ten).y()});

    // Taken after the drawing, so drawing time comes on top of the wait. Ticks are whole
    // milliseconds: 0.0125 s ends at a difference of 13.
    const double start = Ticks() / 1000.0;
    while (start + stepTime > Ticks() / 1000.0) QCoreApplication::processEvents();

    scene->Fill();
    elapsedTime = (step + 2) * stepTime;
  }
  BusyPollFigures figures;
  figures.wallSeconds = Seconds(WallClock::now() - wall0);
  figures.cpuSeconds = ProcessCpuSeconds() - cpu0;
  figures.steps = steps;
  display.stop();
  // The last position stays on screen with its thread, as after Stop.
  scene->DrawLine({pivotX, pivotY}, {bobX, form.Lab().ThreadEndY(bobX)}, Qt::black);
  return figures;
}

}  // namespace bench
