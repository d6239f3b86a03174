// Every frame of a swing on the pendulum's stand and in the time field: what
// the screen shows after each step is exactly what a fresh paint of that step
// gives (nothing left behind, nothing missing), and the same pixels as the
// recorded frames in swing_frames.txt, at full size and on a small screen;
// the scene is painted once a step.
//
// PENDULUM_RECORD_FRAMES=FILE writes the frames' digests to FILE instead.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <map>
#include <string>

#include "tests/window/form_fixture.h"

namespace {

using namespace std::chrono_literals;

struct Frame {
  QImage shown;  // what the screen shows
  QImage fresh;  // the same step painted anew
};

// The window's pixels in `area` (its whole device pixels) as the screen
// shows them and as a fresh paint gives them.
Frame Capture(TForm1& form, const QRect& area) {
  const double ratio = form.devicePixelRatioF();
  // Painted anew from the window's own origin, so that a fractional ratio
  // puts every pixel where the screen's paint puts it.
  QImage fresh(form.size() * ratio, QImage::Format_RGB32);
  fresh.setDevicePixelRatio(ratio);
  fresh.fill(Qt::black);
  form.render(&fresh, area.topLeft(), QRegion(area));
  const QImage window =
      form.screen()->grabWindow(form.winId(), 0, 0, form.width(), form.height()).toImage().convertToFormat(QImage::Format_RGB32);
  const QRectF logical = QRectF(area);
  const QRect device(QPoint(int(std::ceil(logical.left() * ratio)), int(std::ceil(logical.top() * ratio))),
                     QPoint(int(std::floor(logical.right() * ratio)) - 1, int(std::floor(logical.bottom() * ratio)) - 1));
  QImage shown = window.copy(device);
  fresh = fresh.copy(device);
  shown.setDevicePixelRatio(1);
  fresh.setDevicePixelRatio(1);
  return {shown, fresh};
}

// Inside the stand's frame.
QRect Stand(TForm1& form) { return form.Control("Shape5")->geometry().adjusted(1, 1, -1, -1); }

// The time field with a pixel of the settings frame's white around it.
QRect TimeField(TForm1& form) { return form.Control("Edit4")->geometry().adjusted(-1, -1, 1, 1); }

// Counts the scene's paints.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* scene) : scene_(scene) { scene_->installEventFilter(this); }
  ~PaintCounter() override { scene_->removeEventFilter(this); }

  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint;
    return false;
  }

 private:
  QWidget* scene_;
};

QString Digest(const QImage& image) {
  const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// "ratio×scale length place digest" lines.
std::map<std::string, QString> Recorded() {
  std::map<std::string, QString> recorded;
  QFile file(QStringLiteral(PENDULUM_SOURCE_DIR "/tests/window/swing_frames.txt"));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return recorded;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList fields = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (fields.size() == 4 && !fields[0].startsWith('#')) {
      recorded[(fields[0] + ' ' + fields[1] + ' ' + fields[2]).toStdString()] = fields[3];
    }
  }
  return recorded;
}

struct Swing {
  double scale;  // the window's own, as on a small screen; 0: as it fits the screen
  int lengthCm;
  bool whole;  // to its end, or reset after the first oscillation
};

class SwingFrames : public formtest::FormFixture, public testing::WithParamInterface<Swing> {
 protected:
  std::string Key(const std::string& place) const {
    return QString::asprintf("%g×%g %d ", form.devicePixelRatioF(), form.Scale(), GetParam().lengthCm).toStdString() + place;
  }
};

TEST_P(SwingFrames, EachStepShowsAFreshPaintOfItAndTheRecordedPixels) {
  const Swing& swing = GetParam();
  if (swing.scale != 0) form.SetScale(swing.scale);
  auto* length = form.Control<form::UpDown>("UpDown2");
  Click(length, swing.lengthCm - length->Position());
  Click(form.Control<form::UpDown>("UpDown1"), 5);
  QApplication::processEvents();

  // The scene's paints for the screen, in each step and at each tick of the
  // time display; the fresh paints of the captures come on top.
  PaintCounter scenePaints(Scene());
  int stepPaints = 0;
  int paintedAgain = 0;
  const auto paintOut = [&] {
    const int before = scenePaints.paints;
    QApplication::processEvents();
    stepPaints += scenePaints.paints - before;
  };
  int ballMoves = 0;
  QRect ball = PictureGeometry("Img_ball");
  const int amplitudePx = form.Lab().State().amplitudePx;
  // By the bob's x; a place seen again must look the same. The first step
  // still shows the held-out thread beside its own: "x+held".
  std::map<std::string, Frame> frames;
  // By the text the time field shows: "t" and the text.
  std::map<std::string, Frame> times;
  int mismatches = 0;
  QTest::mouseClick(form.Control<QPushButton>("Btn_pusk"), Qt::LeftButton);
  while (true) {
    stepPaints = 0;
    paintOut();  // the step's paint
    const lab::LabState& s = form.Lab().State();
    const std::string place = std::to_string(s.bobX) + (s.running && s.stepCount == 0 ? "+held" : "");
    if (PictureGeometry("Img_ball") != ball) ++ballMoves;
    ball = PictureGeometry("Img_ball");
    const Frame frame = Capture(form, Stand(form));
    const auto [seen, added] = frames.try_emplace(place, frame);
    if (!added && seen->second.shown != frame.shown) ++mismatches;
    // A tick of the time display after each step, as the run's timer gives
    // one within most steps; its paint goes out before the capture.
    if (form.findChild<QTimer*>(QStringLiteral("Timer1"))->isActive()) {
      form.Lab().Timer1Timer();
      paintOut();
    }
    if (s.running && stepPaints > 1) ++paintedAgain;
    const Frame time = Capture(form, TimeField(form));
    // Appended, not "t" + text: GCC 12 warns falsely (-Wrestrict) on that at -O3.
    std::string shownTime = "t";
    shownTime += form.Control<QLineEdit>("Edit4")->text().toStdString();
    const auto [seenTime, addedTime] = times.try_emplace(shownTime, time);
    if (!addedTime && seenTime->second.shown != time.shown) ++mismatches;
    if (!clock.WakePending()) break;
    if (!swing.whole && s.stepCount > 2 * amplitudePx) {
      QTest::mouseClick(form.Control<QPushButton>("Btn_sbros"), Qt::LeftButton);
      break;
    }
    // On to the next step.
    while (clock.WakePending() && clock.Advance(1ms) == 0) {
    }
  }
  if (swing.whole) {
    EXPECT_TRUE(form.Control<QLineEdit>("Edit5")->isEnabled()) << "the run did not end";
  }

  EXPECT_EQ(mismatches, 0) << "a place of the bob or a time looked different once";
  EXPECT_GE(ballMoves, 2 * amplitudePx);
  EXPECT_EQ(paintedAgain, 0) << "the scene was painted more than once in a step";
  // Every place of the swing, both ends included, was seen, and the first step.
  EXPECT_EQ(frames.size(), std::size_t(amplitudePx + 2));
  EXPECT_GT(times.size(), std::size_t(amplitudePx)) << "the time field did not count";
  // The time field's frames are recorded as one digest of them all, in the
  // order of their texts; each is still held to a fresh paint of itself.
  QCryptographicHash allTimes(QCryptographicHash::Sha1);
  for (const auto& [text, frame] : times) allTimes.addData((text + ' ' + Digest(frame.fresh).toStdString() + '\n').c_str());
  const std::string timesKey = "times";
  const QString timesDigest = QString::fromLatin1(allTimes.result().toHex());
  frames.merge(times);

  const char* record = std::getenv("PENDULUM_RECORD_FRAMES");
  QFile out(QString::fromLocal8Bit(record ? record : ""));
  if (record) {
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text));
  }
  QTextStream lines(&out);
  const std::map<std::string, QString> recorded = Recorded();
  int different = 0;
  for (const auto& [place, frame] : frames) {
    std::string trace = place.front() == 't' ? "time field showing " : "bob at x ";
    trace += place.front() == 't' ? place.substr(1) : place;
    SCOPED_TRACE(trace);
    if (frame.shown != frame.fresh) {
      ADD_FAILURE() << "the screen differs from a fresh paint; both saved as swing-frame-*.png";
      frame.shown.save(QString::fromStdString("swing-frame-" + place + "-shown.png"));
      frame.fresh.save(QString::fromStdString("swing-frame-" + place + "-fresh.png"));
    }
    if (place.front() == 't') continue;  // in the times' digest below
    if (record) {
      lines << QString::fromStdString(Key(place)) << ' ' << Digest(frame.fresh) << '\n';
      continue;
    }
    const auto found = recorded.find(Key(place));
    if (found == recorded.end()) {
      ADD_FAILURE() << "no recorded frame for " << Key(place);
    } else if (found->second != Digest(frame.fresh)) {
      ++different;
    }
  }
  if (record) {
    lines << QString::fromStdString(Key(timesKey)) << ' ' << timesDigest << '\n';
  } else if (const auto found = recorded.find(Key(timesKey)); found == recorded.end()) {
    ADD_FAILURE() << "no recorded frames for " << Key(timesKey);
  } else {
    EXPECT_EQ(found->second, timesDigest) << "the time field's frames differ from the recorded ones";
  }
  EXPECT_EQ(different, 0) << "frames differ from the recorded ones";
}

INSTANTIATE_TEST_SUITE_P(Scales, SwingFrames,
                         testing::Values(Swing{0, 25, true}, Swing{0, 100, false}, Swing{0.83, 25, true},
                                         Swing{0.83, 100, false}),
                         [](const testing::TestParamInfo<Swing>& info) {
                           const Swing& s = info.param;
                           return (s.scale ? "Scale" + std::to_string(int(s.scale * 100)) : std::string("Fitted")) +
                                  "Length" + std::to_string(s.lengthCm);
                         });

}  // namespace
