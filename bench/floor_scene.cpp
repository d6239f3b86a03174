// The floor of the run's CPU load: the laboratory's scene drawn as plainly as
// Qt allows, with none of the laboratory. A white thread area of the same size
// and place with a 1-pixel line from the suspension point to the bob, the
// ball and shadow pictures moved each step, one step per wake-up of a precise
// timer on absolute deadlines, and a time field set every 20 ms; only what
// changed is repainted. It takes the same settings as the laboratory's runs,
// one after the other, and prints one tab-separated line per run:
//   floor  platform amplitude length swings nominal wall ratio cpuPercent steps
//
// Built with SCENE_FLOOR it is bench_scene_floor, the simplest drawing of the
// scene: one widget paints the white area, the thread and both pictures
// (their lines start with "scene").
//
// --setting=A,L,N runs only amplitude A cm, length L cm, N oscillations.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "assets/pictures.h"
#include "bench/bench_clock.h"
#include "bench/bench_settings.h"
#include "lab/lab_state.h"

namespace {

constexpr QPoint kPivot{100, 50};
constexpr QRect kThreadArea{lab::kThreadAreaLeft, lab::kThreadAreaTop, 196, 585};
constexpr int kShadowTop = 640;

#ifdef SCENE_FLOOR
constexpr const char* kTag = "scene";
// The thread area and the floor the shadow lies on, in one widget.
constexpr QRect kArea{kThreadArea.x(), kThreadArea.y(), kThreadArea.width(), kShadowTop + 20 - kThreadArea.y()};
#else
constexpr const char* kTag = "floor";
constexpr QRect kArea = kThreadArea;
#endif

class ThreadArea : public QWidget {
 public:
  explicit ThreadArea(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(kArea);
  }

  void SetBob(QPoint bob) {
    update(LineRect());
    bob_ = bob;
    update(LineRect());
  }

#ifdef SCENE_FLOOR
  // The ball and the shadow at their places in the window.
  void SetPictures(QPoint ball, QPoint shadow) {
    update(BallRect());
    update(ShadowRect());
    ball_ = ball;
    shadow_ = shadow;
    update(BallRect());
    update(ShadowRect());
  }
#endif

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    painter.drawLine(Local(kPivot), Local(bob_));
#ifdef SCENE_FLOOR
    painter.drawPixmap(BallRect().topLeft(), ballPicture_);
    painter.drawPixmap(ShadowRect().topLeft(), shadowPicture_);
#endif
  }

 private:
  // From the thread area's coordinates to this widget's.
  static QPoint Local(QPoint p) { return p + kThreadArea.topLeft() - kArea.topLeft(); }
  QRect LineRect() const { return QRect(Local(kPivot), Local(bob_)).normalized().adjusted(-1, -1, 1, 1); }

  QPoint bob_ = kPivot;
#ifdef SCENE_FLOOR
  QRect BallRect() const { return {ball_ - kArea.topLeft(), ballPicture_.size()}; }
  QRect ShadowRect() const { return {shadow_ - kArea.topLeft(), shadowPicture_.size()}; }

  const QPixmap ballPicture_{QString::fromLatin1(pictures::kBall)};
  const QPixmap shadowPicture_{QString::fromLatin1(pictures::kShadow)};
  QPoint ball_;
  QPoint shadow_;
#endif
};

class Scene : public QWidget {
 public:
  explicit Scene(std::vector<bench::Setting> settings) : settings_(std::move(settings)) {
    resize(763, 716);
    area_ = new ThreadArea(this);
#ifndef SCENE_FLOOR
    ball_ = new QLabel(this);
    ball_->setPixmap(QPixmap(QString::fromLatin1(pictures::kBall)));
    ball_->resize(27, 27);  // Place() puts it on the bob
    shadow_ = new QLabel(this);
    shadow_->setPixmap(QPixmap(QString::fromLatin1(pictures::kShadow)));
    shadow_->setGeometry(102, kShadowTop, 35, 20);
#endif
    field_ = new QLineEdit(QStringLiteral("0"), this);
    field_->setReadOnly(true);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(19);
    field_->setFont(font);
    field_->setGeometry(520, 479, 70, 29);

    display_.setInterval(20);
    connect(&display_, &QTimer::timeout, this, [this] { field_->setText(QString::number(elapsed_, 'f', 2)); });
    step_.setSingleShot(true);
    step_.setTimerType(Qt::PreciseTimer);
    connect(&step_, &QTimer::timeout, this, [this] { StepDue(); });
  }

  void Next() {
    if (index_ == settings_.size()) {
      QApplication::exit(0);
      return;
    }
    const bench::Setting& s = settings_[index_];
    amplitudePx_ = s.amplitudeCm * lab::kAmplitudePxPerCm;
    lengthPx_ = s.lengthCm * lab::kLengthPxPerCm;
    stepTime_ = bench::StepSeconds(s);
    bobX_ = kPivot.x() + amplitudePx_;
    stepDx_ = lab::kStepPx;
    stepCount_ = 0;
    elapsed_ = 0;
    Place();
    // Let the set-up frames go out before the clock starts.
    QTimer::singleShot(300, this, [this] { Start(); });
  }

 private:
  void Start() {
    cpu0_ = bench::ProcessCpuSeconds();
    origin_ = bench::WallClock::now();
    display_.start();
    BeginStep();
  }

  void BeginStep() {
    if (bobX_ > kPivot.x() + amplitudePx_ - 1) stepDx_ = -lab::kStepPx;
    if (bobX_ < kPivot.x() - amplitudePx_ + 1) stepDx_ = +lab::kStepPx;
    bobX_ += stepDx_;
    Place();
    deadline_ = origin_ + std::chrono::duration_cast<bench::WallClock::duration>(
                              std::chrono::duration<double>((stepCount_ + 1) * stepTime_));
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - bench::WallClock::now());
    step_.start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, wait.count())));
  }

  void StepDue() {
    if (bench::WallClock::now() < deadline_) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - bench::WallClock::now());
      step_.start(static_cast<int>(wait.count()));
      return;
    }
    ++stepCount_;
    elapsed_ = (stepCount_ + 1) * stepTime_;
    const bench::Setting& s = settings_[index_];
    if (stepCount_ < bench::StepCount(s, s.swings)) {
      BeginStep();
      return;
    }
    display_.stop();
    const double wall = bench::Seconds(bench::WallClock::now() - origin_);
    const double cpu = bench::ProcessCpuSeconds() - cpu0_;
    const double nominal = bench::NominalSeconds(s, s.swings);
    std::printf("%s\t%s\t%d\t%d\t%d\t%.4f\t%.4f\t%.5f\t%.2f\t%d\n", kTag, qPrintable(QGuiApplication::platformName()),
                s.amplitudeCm, s.lengthCm, s.swings, nominal, wall, wall / nominal, 100.0 * cpu / wall, stepCount_);
    std::fflush(stdout);
    ++index_;
    QTimer::singleShot(0, this, [this] { Next(); });
  }

  // The bob on its circle around the suspension point; the ball centred on
  // it, the shadow below the ball.
  void Place() {
    const int dx = bobX_ - kPivot.x();
    const int bobY = static_cast<int>(std::lrint(std::sqrt(static_cast<double>(lengthPx_ * lengthPx_ - dx * dx)))) +
                     kPivot.y();
    area_->SetBob({bobX_, bobY});
    const QPoint ball(bobX_ + kThreadArea.x() - lab::kBallHalf, bobY + kThreadArea.y() - lab::kBallHalf);
    const QPoint shadow(ball.x() - lab::kShadowShift, kShadowTop);
#ifdef SCENE_FLOOR
    area_->SetPictures(ball, shadow);
#else
    ball_->move(ball);
    shadow_->move(shadow);
#endif
  }

  std::vector<bench::Setting> settings_;
  std::size_t index_ = 0;
  ThreadArea* area_;
#ifndef SCENE_FLOOR
  QLabel* ball_;
  QLabel* shadow_;
#endif
  QLineEdit* field_;
  QTimer display_;
  QTimer step_;
  int amplitudePx_ = 0;
  int lengthPx_ = 0;
  double stepTime_ = 0;
  int bobX_ = 0;
  int stepDx_ = 0;
  int stepCount_ = 0;
  double elapsed_ = 0;
  double cpu0_ = 0;
  bench::WallTime origin_;
  bench::WallTime deadline_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  std::vector<bench::Setting> settings = bench::Settings();
  for (int i = 1; i < argc; ++i) {
    const std::optional<bench::Setting> only = bench::ParseSetting(argv[i]);
    if (only && only->amplitudeCm > 0) {
      settings = {*only};
    } else {
      std::fprintf(stderr, "usage: %s [--setting=AMPLITUDE,LENGTH,SWINGS]\n", argv[0]);
      return 2;
    }
  }
  Scene scene(std::move(settings));
  scene.show();
  // The window is up and painted before the first run.
  QTimer::singleShot(500, &scene, [&scene] { scene.Next(); });
  return app.exec();
}
