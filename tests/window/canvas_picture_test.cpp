// A picture over the thread canvas, moved as the pendulum moves it: in and
// out of the canvas, and across its edge, where part of it is the picture's
// own to paint. After every move the screen shows exactly one whole picture
// at its new place and what a fresh paint of the window gives.

#include <gtest/gtest.h>

#include <QEvent>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include "window/controls.h"

namespace {

constexpr QColor kPicture{200, 0, 0};

int Count(const QImage& image, QColor colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
  }
  return n;
}

// Counts the window's frames: each update request paints and flushes what
// changed.
class FrameCounter : public QObject {
 public:
  int frames = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest) ++frames;
    return false;
  }
};

class CanvasPictureTest : public testing::Test {
 protected:
  void SetUp() override {
    window_.installEventFilter(&counter_);
    window_.resize(200, 120);
    QPalette palette = window_.palette();
    palette.setColor(QPalette::Window, QColor(120, 120, 120));  // not the canvas's white
    window_.setPalette(palette);
    canvas_->move(10, 10);
    QPixmap pixmap(20, 20);
    pixmap.fill(kPicture);
    picture_ = new form::CanvasPicture(pixmap, &window_);
    picture_->setGeometry(30, 30, 20, 20);
    canvas_->ShowPicture(picture_);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Moves the picture; then what the screen shows once the frame after the
  // move is out, and the same window painted anew.
  std::pair<QImage, QImage> MovedAndShown(QPoint place) {
    const int before = counter_.frames;
    picture_->move(place);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter_.frames > before; })) << "no frame after the move";
    QImage fresh(window_.size(), QImage::Format_RGB32);
    fresh.fill(Qt::black);
    window_.render(&fresh);
    const QImage shown =
        window_.screen()->grabWindow(window_.winId(), 0, 0, window_.width(), window_.height()).toImage().convertToFormat(
            QImage::Format_RGB32);
    return {shown, fresh};
  }

  FrameCounter counter_;
  QWidget window_;
  form::ThreadCanvas* canvas_ = new form::ThreadCanvas({80, 80}, &window_);
  form::CanvasPicture* picture_ = nullptr;
};

TEST_F(CanvasPictureTest, EveryMoveShowsOneWholePictureAndNothingLeftBehind) {
  // Inside, across the right edge, outside, inside again, across the bottom
  // corner, and back.
  const QPoint places[] = {{40, 40}, {80, 40}, {120, 40}, {50, 50}, {80, 80}, {30, 30}, {85, 60}, {20, 20}};
  for (const QPoint place : places) {
    SCOPED_TRACE(testing::Message() << "at " << place.x() << "," << place.y());
    const auto [shown, fresh] = MovedAndShown(place);
    EXPECT_EQ(shown, fresh);
    EXPECT_EQ(Count(shown, kPicture), 20 * 20);
    EXPECT_EQ(Count(shown.copy(QRect(place, QSize(20, 20))), kPicture), 20 * 20);
  }
}

}  // namespace
