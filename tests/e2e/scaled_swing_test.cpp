// A swing at fractional scales (QT_SCALE_FACTOR 1.25, 1.5, 1.75) and fitted
// to a small screen, read off the X server's pixels: during the run and at
// its end the thread area shows one thread from the hook down to the ball
// and nothing else, also after the window is uncovered, and the thread at
// the end is the one held out before the run.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_session.h"
#include "tests/e2e/pupil_steps.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

// The pixels of the pendulum's stand in the window, as the server holds
// them, by window coordinates.
struct Frame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<unsigned long> pixels;
  unsigned long At(int x, int y) const {
    return pixels[std::size_t(y - top) * std::size_t(width) + std::size_t(x - left)];
  }
  bool operator==(const Frame&) const = default;
};

class Screen {
 public:
  explicit Screen(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
  ~Screen() {
    if (display_) XCloseDisplay(display_);
  }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // The stand's frame (16, 62, 201 × 603 in the layout), `unit` window
  // pixels per layout pixel.
  std::optional<Frame> Grab(unsigned long window, double unit) const {
    if (!display_) return std::nullopt;
    Frame f{int(16 * unit), int(62 * unit), int(std::ceil(201 * unit)), int(std::ceil(603 * unit)), {}};
    XImage* image = XGetImage(display_, window, f.left, f.top, unsigned(f.width), unsigned(f.height), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    f.pixels.reserve(std::size_t(f.width) * std::size_t(f.height));
    for (int y = 0; y < f.height; ++y) {
      for (int x = 0; x < f.width; ++x) f.pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
    }
    XDestroyImage(image);
    return f;
  }

  // Covers the window for a moment: Qt then puts its backing store on the
  // screen again.
  void Uncover(unsigned long window) const {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0xff0000;
    Window root = 0, child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    (void)root;
    Window cover = XCreateWindow(display_, DefaultRootWindow(display_), x, y, 400, 800, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(display_, cover);
    XSync(display_, False);
    std::this_thread::sleep_for(200ms);
    XDestroyWindow(display_, cover);
    XSync(display_, False);
    std::this_thread::sleep_for(300ms);
  }

 private:
  Display* display_;
};

// What is wrong with the thread in the frame, or nothing. The thread's
// pixels are pure black, which the ball never is; the hook and the shadow,
// which may be, lie above and below the rows looked at. `unit`: the frame's
// pixels per layout pixel.
std::string ThreadFault(const Frame& f, double unit) {
  const auto at = [unit](int layout) { return int(std::lround(layout * unit)); };
  // The thread area, in the window, between the hook's bottom and the floor.
  const int left = at(18) + 1, right = at(18 + 196) - 1, top = at(116) + 2, bottom = at(640) - 2;
  int firstRow = -1, lastRow = -1, lastX = -1;
  for (int y = top; y < bottom; ++y) {
    std::vector<int> black;
    for (int x = left; x < right; ++x) {
      if (f.At(x, y) == 0) black.push_back(x);
    }
    if (black.empty()) continue;
    if (firstRow < 0) firstRow = y;
    if (lastRow >= 0 && y != lastRow + 1) return "a piece of thread apart from it at row " + std::to_string(y);
    // One pixel wide, a second where it steps sideways.
    if (black.back() - black.front() + 1 != int(black.size()) || black.size() > 2) {
      return "more than one thread at row " + std::to_string(y);
    }
    if (lastX >= 0 && std::abs(black.front() - lastX) > 2) return "the thread breaks at row " + std::to_string(y);
    lastRow = y;
    lastX = black.front();
  }
  if (firstRow != top && firstRow != top + 1) return "no thread below the hook";
  return {};
}

// Where the frame is pure black: the thread, and what of the hook and the
// shadow is.
std::vector<std::size_t> Thread(const Frame& f) {
  std::vector<std::size_t> black;
  for (std::size_t i = 0; i < f.pixels.size(); ++i) {
    if (f.pixels[i] == 0) black.push_back(i);
  }
  return black;
}

struct Scale {
  const char* name;
  std::vector<std::string> env;
  bool smallScreen;  // 800 × 600 and no 1024 × 768 mode: fitted below 1
};

class ScaledSwing : public testing::TestWithParam<Scale> {};

TEST_P(ScaledSwing, EveryFrameShowsOneThreadFromTheHookToTheBall) {
  const Scale& scale = GetParam();
  e2e::ProgramSession::Options options;
  options.env = scale.env;
  if (scale.smallScreen) {
    options.labMode = false;
    options.server.width = 800;
    options.server.height = 600;
  }
  e2e::ProgramSession s(options);
  s.Start();
  // By keys: the window opens on the amplitude's spinner, and what the
  // accessibility layer says of places is not in the server's pixels at a
  // fractional scale.
  using e2e::Field;
  using namespace e2e::names;
  s.Key({"Up"}, 5);
  ASSERT_TRUE(s.WaitText(Field(kAmplitude), "5"));
  s.Key({"Tab", "Tab"});  // the length's field
  s.Key({"Down"}, 75);
  ASSERT_TRUE(s.WaitText(Field(kLength), "25"));
  s.Key({"Tab", "Tab"});  // the oscillations' field
  s.Key({"Down"}, 5);
  ASSERT_TRUE(s.WaitText(Field(kSwings), "5"));
  const std::optional<e2e::WindowGeometry> window = s.ProgramWindow();
  ASSERT_TRUE(window);
  const double unit = window->width / 763.0;
  Screen screen(s.xvfb().display());
  std::this_thread::sleep_for(200ms);
  const std::optional<Frame> heldOut = screen.Grab(window->id, unit);
  ASSERT_TRUE(heldOut);
  EXPECT_EQ(ThreadFault(*heldOut, unit), "");

  s.Key({"Tab", "Tab", "Tab", "Tab", "space"});  // "пуск"
  ASSERT_TRUE(s.WaitState(e2e::Button(kStart), "enabled", false));
  int frames = 0, faults = 0;
  std::string firstFault;
  // The run of 25 cm lasts 5 s.
  for (const auto until = std::chrono::steady_clock::now() + 4500ms; std::chrono::steady_clock::now() < until;) {
    const std::optional<Frame> frame = screen.Grab(window->id, unit);
    ASSERT_TRUE(frame);
    ++frames;
    if (const std::string fault = ThreadFault(*frame, unit); !fault.empty()) {
      if (faults++ == 0) firstFault = fault;
    }
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(e2e::WaitForRunEnd(s), e2e::kShortestRunTime);
  EXPECT_GT(frames, 50);
  EXPECT_EQ(faults, 0) << "in " << faults << " of " << frames << " frames, first: " << firstFault;

  std::this_thread::sleep_for(200ms);
  const std::optional<Frame> end = screen.Grab(window->id, unit);
  ASSERT_TRUE(end);
  EXPECT_EQ(ThreadFault(*end, unit), "");
  screen.Uncover(window->id);
  EXPECT_EQ(ThreadFault(*screen.Grab(window->id, unit), unit), "") << "after an expose";
  // The ball back where it was held out: the thread as it was then.
  EXPECT_TRUE(Thread(*end) == Thread(*heldOut)) << "the thread at the end differs from the held-out one";
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledSwing,
                         testing::Values(Scale{"Factor125", {"QT_SCALE_FACTOR=1.25"}, false},
                                         Scale{"Factor150", {"QT_SCALE_FACTOR=1.5"}, false},
                                         Scale{"Factor175", {"QT_SCALE_FACTOR=1.75"}, false},
                                         Scale{"SmallScreen", {}, true}),
                         [](const testing::TestParamInfo<Scale>& info) { return std::string(info.param.name); });

}  // namespace
