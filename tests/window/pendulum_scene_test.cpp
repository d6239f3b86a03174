// The pendulum's scene on its own, in a window of its size: a picture moved
// about it, lines drawn and filled, at full size and drawn smaller. After
// every change the screen shows exactly what a fresh paint of the window
// gives, and one whole picture at its new place.

#include <gtest/gtest.h>

#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <functional>
#include <string>

#include "window/form_layout.h"
#include "window/layout_scale.h"
#include "window/pendulum_scene.h"
#include "window/scene_picture.h"

namespace {

constexpr QColor kPicture{200, 0, 0};
constexpr QRect kThreadArea{10, 10, 80, 80};
constexpr QRect kBounds{8, 8, 84, 100};  // the floor below the thread area

int Count(const QImage& image, QColor colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == colour;
  }
  return n;
}

struct Step {
  const char* what;
  std::function<void(form::PendulumScene&)> change;
  QPoint picture;  // where the picture is after it
};

class PendulumSceneTest : public testing::TestWithParam<double> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QPixmap pixmap(20, 20);
    pixmap.fill(kPicture);
    path_ = dir_.filePath(QStringLiteral("picture.png")).toStdString();
    ASSERT_TRUE(pixmap.save(QString::fromStdString(path_)));
    row_.text = path_.c_str();
    window_.resize(120, 120);
    QPalette palette = window_.palette();
    palette.setColor(QPalette::Window, QColor(120, 120, 120));  // not the scene's white
    window_.setPalette(palette);
    scene_->AddPicture(row_);
    scene_->SetScale(GetParam());
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // What the screen shows once the change is out, and the same window
  // painted anew.
  std::pair<QImage, QImage> Shown() {
    QApplication::processEvents();  // the frame of the change
    QImage fresh(window_.size(), QImage::Format_RGB32);
    fresh.fill(Qt::black);
    window_.render(&fresh);
    const QImage shown =
        window_.screen()->grabWindow(window_.winId(), 0, 0, window_.width(), window_.height()).toImage().convertToFormat(
            QImage::Format_RGB32);
    return {shown, fresh};
  }

  QTemporaryDir dir_;
  std::string path_;
  form::ControlRow row_{"Picture", form::Kind::Image, {30, 30, 20, 20}, "", form::Font::Default, std::nullopt,
                        form::kOnCanvas, "картинка", {.picture = lab::Picture::Img_ball}};
  QWidget window_;
  form::PendulumScene* scene_ = new form::PendulumScene(kThreadArea, kBounds, &window_);
};

TEST_P(PendulumSceneTest, EveryChangeShowsAFreshPaintAndOneWholePicture) {
  const double scale = GetParam();
  const auto move = [](QPoint at) { return [at](form::PendulumScene& s) { s.MovePicture(lab::Picture::Img_ball, at); }; };
  const auto line = [](QPoint to) { return [to](form::PendulumScene& s) { s.DrawLine({40, 0}, to, Qt::black); }; };
  const Step steps[] = {
      {"a thread", line({40, 70}), {30, 30}},
      {"the picture on it", move({40, 40}), {40, 40}},
      {"a step aside", move({42, 41}), {42, 41}},
      {"onto the floor", move({50, 84}), {50, 84}},
      {"a second thread beside", line({60, 60}), {50, 84}},
      {"the threads cleared", [](form::PendulumScene& s) { s.Fill(); }, {50, 84}},
      {"far back", move({12, 12}), {12, 12}},
      {"a thread under it", line({14, 14}), {12, 12}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change(*scene_);
    const auto [shown, fresh] = Shown();
    EXPECT_EQ(shown, fresh);
    const QSize size = form::Scaled(QSize(20, 20), scale);
    const QRect at(form::Scaled(step.picture, scale), size);
    EXPECT_EQ(Count(shown, kPicture), size.width() * size.height());
    EXPECT_EQ(Count(shown.copy(at), kPicture), size.width() * size.height());
  }
  EXPECT_EQ(scene_->PictureAt(lab::Picture::Img_ball), QPoint(12, 12));
  // The lines the logic reads back are in the thread area's own pixels.
  const QImage lines = scene_->Image();
  EXPECT_EQ(lines.size(), kThreadArea.size());
  EXPECT_EQ(Count(lines, Qt::black), 27);
}

INSTANTIATE_TEST_SUITE_P(Scales, PendulumSceneTest, testing::Values(1.0, 0.83, 0.7),
                         [](const testing::TestParamInfo<double>& info) {
                           return "Scale" + std::to_string(int(info.param * 100));
                         });

}  // namespace
