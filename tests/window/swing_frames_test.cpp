// Every frame of a swing on the pendulum's stand: what the screen shows
// after each step is exactly what a fresh paint of that step gives (nothing
// left behind, nothing missing), and the same pixels as the recorded frames
// in swing_frames.txt, at full size and on a small screen; the ball is moved
// once a step.
//
// PENDULUM_RECORD_FRAMES=FILE writes the frames' digests to FILE instead.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextStream>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <cmath>
#include <map>
#include <string>

#include "tests/window/form_fixture.h"

namespace {

struct Frame {
  QImage shown;  // what the screen shows
  QImage fresh;  // the same step painted anew
};

// The stand's pixels as the screen shows them and as a fresh paint gives
// them, once for each place of the bob, after the step's paint.
class FrameRecorder : public QObject {
 public:
  explicit FrameRecorder(TForm1& form) : form_(form) {
    for (const char* name : {"Img_nit", "Img_ball"}) form.Control(name)->installEventFilter(this);
  }
  ~FrameRecorder() override {
    for (const char* name : {"Img_nit", "Img_ball"}) form_.Control(name)->removeEventFilter(this);
  }

  // By the bob's x; a place seen again must look the same. The first step
  // still shows the held-out thread beside its own: "x+held".
  std::map<std::string, Frame> frames;
  int mismatches = 0;
  int ballMoves = 0;
  int ballMovedAgain = 0;  // in the same step

  Frame Capture() const {
    const QRect stand = form_.Control("Shape5")->geometry();
    const double ratio = form_.devicePixelRatioF();
    // Painted anew from the window's own origin, so that a fractional ratio
    // puts every pixel where the screen's paint puts it.
    QImage fresh(form_.size() * ratio, QImage::Format_RGB32);
    fresh.setDevicePixelRatio(ratio);
    fresh.fill(Qt::black);
    form_.render(&fresh, stand.topLeft(), QRegion(stand));
    const QImage window = form_.screen()->grabWindow(form_.winId(), 0, 0, form_.width(), form_.height()).toImage().convertToFormat(QImage::Format_RGB32);
    // The stand's whole device pixels, inside its frame.
    const QRectF inside = QRectF(stand.adjusted(1, 1, -1, -1));
    const QRect device(QPoint(int(std::ceil(inside.left() * ratio)), int(std::ceil(inside.top() * ratio))),
                       QPoint(int(std::floor(inside.right() * ratio)) - 1, int(std::floor(inside.bottom() * ratio)) - 1));
    QImage shown = window.copy(device);
    fresh = fresh.copy(device);
    shown.setDevicePixelRatio(1);
    fresh.setDevicePixelRatio(1);
    return {shown, fresh};
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Move && watched == form_.Control("Img_ball")) {
      const lab::LabState& s = form_.Lab().State();
      if (s.running && s.stepCount == lastMoveStep_) ++ballMovedAgain;
      lastMoveStep_ = s.stepCount;
      ++ballMoves;
    }
    if (event->type() == QEvent::Paint && watched == form_.Control("Img_nit") && !pending_) {
      pending_ = true;
      // After this paint has reached the screen, and before the next step
      // (which is at least a few milliseconds away).
      const lab::LabState s = form_.Lab().State();
      QTimer::singleShot(0, this, [this, s] {
        pending_ = false;
        const lab::LabState now = form_.Lab().State();
        if (now.bobX != s.bobX || now.stepCount != s.stepCount) return;  // a late step: not this frame
        const std::string place = std::to_string(s.bobX) + (s.running && s.stepCount == 0 ? "+held" : "");
        const Frame frame = Capture();
        const auto [seen, added] = frames.try_emplace(place, frame);
        if (!added && seen->second.shown != frame.shown) ++mismatches;
      });
    }
    return false;
  }

 private:
  TForm1& form_;
  bool pending_ = false;
  int lastMoveStep_ = -1;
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

// Runs the event loop until `done`; QTest::qWaitFor would sleep 10 ms
// between looks and make the shortest steps late.
bool RunUntil(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  look.start(5);
  QTimer::singleShot(60000, &loop, [&] { loop.exit(1); });
  return loop.exec() == 0;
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
  QTest::qWait(50);

  FrameRecorder recorder(form);
  const int amplitudePx = form.Lab().State().amplitudePx;
  QTest::mouseClick(form.Control<QPushButton>("Btn_pusk"), Qt::LeftButton);
  if (swing.whole) {
    ASSERT_TRUE(RunUntil([&] { return form.Control<QLineEdit>("Edit5")->isEnabled(); }));
    QTest::qWait(50);
  } else {
    ASSERT_TRUE(RunUntil([&] { return form.Lab().State().stepCount > 2 * amplitudePx; }));
    QTest::mouseClick(form.Control<QPushButton>("Btn_sbros"), Qt::LeftButton);
  }
  EXPECT_EQ(recorder.mismatches, 0) << "a place of the bob looked different once";
  EXPECT_GE(recorder.ballMoves, 2 * amplitudePx);
  EXPECT_EQ(recorder.ballMovedAgain, 0) << "the ball moved more than once in a step";
  // Every place of the swing, both ends included, was seen, and the first step.
  EXPECT_EQ(recorder.frames.size(), std::size_t(amplitudePx + 2));

  const char* record = std::getenv("PENDULUM_RECORD_FRAMES");
  QFile out(QString::fromLocal8Bit(record ? record : ""));
  if (record) {
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text));
  }
  QTextStream lines(&out);
  const std::map<std::string, QString> recorded = Recorded();
  int different = 0;
  for (const auto& [place, frame] : recorder.frames) {
    SCOPED_TRACE("bob at x " + place);
    if (frame.shown != frame.fresh) {
      ADD_FAILURE() << "the screen differs from a fresh paint; both saved as swing-frame-*.png";
      frame.shown.save(QString::fromStdString("swing-frame-" + place + "-shown.png"));
      frame.fresh.save(QString::fromStdString("swing-frame-" + place + "-fresh.png"));
    }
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
