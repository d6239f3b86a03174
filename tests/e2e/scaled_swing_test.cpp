// A swing at fractional scales (QT_SCALE_FACTOR 1.25, 1.5, 1.75, and the
// desktop's Xft.dpi 120, 144, 168 on the display switched to 1024 × 768) and
// fitted to a small screen, read off the X server's pixels: during the run and at
// its end the thread area shows one thread from the hook down to the ball
// and nothing else, also after the window is uncovered, and the thread at
// the end is the one held out before the run.

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <chrono>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_session.h"
#include "tests/e2e/pupil_steps.h"
#include "tests/e2e/screenshot.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

// The pendulum's stand (16, 62, 201 × 603 in the layout) as the server shows
// it, `unit` window pixels per layout pixel, by window coordinates.
struct Frame {
  QPoint origin;
  QImage image;
  bool Black(int x, int y) const { return (image.pixel(x - origin.x(), y - origin.y()) & 0xffffff) == 0; }
};

std::optional<Frame> Grab(const std::string& display, unsigned long window, double unit) {
  const QImage shown = e2e::WindowImage(display, window);
  if (shown.isNull()) return std::nullopt;
  const QRect stand(int(16 * unit), int(62 * unit), int(std::ceil(201 * unit)), int(std::ceil(603 * unit)));
  return Frame{stand.topLeft(), shown.copy(stand)};
}

// The stand once it has stopped changing: two grabs in a row alike.
std::optional<Frame> SettledGrab(const std::string& display, unsigned long window, double unit) {
  std::optional<Frame> last = Grab(display, window, unit);
  for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(100ms);
    std::optional<Frame> now = Grab(display, window, unit);
    if (now && last && now->image == last->image) return now;
    last = std::move(now);
  }
  return std::nullopt;
}

constexpr QRgb kCover = 0xff00ff;

bool Covered(const Frame& f) {
  for (int y = 0; y < f.image.height(); ++y) {
    for (int x = 0; x < f.image.width(); ++x) {
      if ((f.image.pixel(x, y) & 0xffffff) == kCover) return true;
    }
  }
  return false;
}

// Covers the window for a moment: Qt then puts its backing store on the
// screen again. Returns the stand once that is done, or nothing if it is not
// within 10 s.
std::optional<Frame> Uncover(const std::string& name, unsigned long window, double unit) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return std::nullopt;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = kCover;
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  const Window cover = XCreateWindow(display, DefaultRootWindow(display), x, y, 400, 800, 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(display, cover);
  XSync(display, False);
  XDestroyWindow(display, cover);
  XSync(display, False);
  XCloseDisplay(display);
  for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    std::optional<Frame> shown = SettledGrab(name, window, unit);
    if (shown && !Covered(*shown)) return shown;
  }
  return std::nullopt;
}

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
      if (f.Black(x, y)) black.push_back(x);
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
  // Beside the thread only white, but for the ball it ends in: no paler
  // pixels of a thread drawn before. The ball: what is neither white nor
  // black and joins the thread's end, no larger than its picture.
  const QRect area(left, top, right - left, bottom - top);
  const auto pale = [&](QPoint p) {
    const QRgb pixel = f.image.pixel(p - f.origin) & 0xffffff;
    return area.contains(p) && pixel != 0xffffff && pixel != 0;
  };
  std::vector<QPoint> todo{{lastX, lastRow}};
  std::set<std::pair<int, int>> ball;
  QRect ballBounds;
  while (!todo.empty()) {
    const QPoint p = todo.back();
    todo.pop_back();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const QPoint q = p + QPoint(dx, dy);
        if (!pale(q) || !ball.insert({q.x(), q.y()}).second) continue;
        ballBounds |= QRect(q, QSize(1, 1));
        todo.push_back(q);
      }
    }
  }
  const int ballSize = int(std::ceil(27 * unit)) + 2;
  if (ballBounds.width() > ballSize || ballBounds.height() > ballSize) {
    return "something joins the ball: " + std::to_string(ballBounds.width()) + " x " +
           std::to_string(ballBounds.height()) + " pixels";
  }
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (pale({x, y}) && !ball.count({x, y})) {
        return "a trace at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return {};
}

// Where the frame is pure black: the thread, and what of the hook and the
// shadow is.
std::vector<QPoint> Thread(const Frame& f) {
  std::vector<QPoint> black;
  for (int y = 0; y < f.image.height(); ++y) {
    for (int x = 0; x < f.image.width(); ++x) {
      if ((f.image.pixel(x, y) & 0xffffff) == 0) black.emplace_back(x, y);
    }
  }
  return black;
}

// The desktop's resources, which Qt reads its Xft.dpi from, as a desktop
// session sets them.
void SetXftDpi(const std::string& name, int dpi) {
  Display* display = XOpenDisplay(name.c_str());
  ASSERT_TRUE(display);
  const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()), int(resources.size()));
  XSync(display, False);
  XCloseDisplay(display);
}

struct Scale {
  const char* name;
  std::vector<std::string> env;
  bool smallScreen;  // 800 × 600 and no 1024 × 768 mode: fitted below 1
  int xftDpi = 0;    // none: Qt's own 96
};

void PrintTo(const Scale& scale, std::ostream* os) { *os << scale.name; }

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
  if (scale.xftDpi) options.prepare = [dpi = scale.xftDpi](e2e::XvfbServer& x) { SetXftDpi(x.display(), dpi); };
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
  // A centimetre at a time, each shown before the next: every shorter
  // thread is painted over the one before.
  for (int length = 99; length >= 25; --length) {
    s.Key({"Down"});
    ASSERT_TRUE(s.WaitText(Field(kLength), std::to_string(length)));
  }
  s.Key({"Tab", "Tab"});  // the oscillations' field
  s.Key({"Down"}, 5);
  ASSERT_TRUE(s.WaitText(Field(kSwings), "5"));
  const std::optional<e2e::WindowGeometry> window = s.ProgramWindow();
  ASSERT_TRUE(window);
  const double unit = window->width / 763.0;
  const std::optional<Frame> heldOut = SettledGrab(s.xvfb().display(), window->id, unit);
  ASSERT_TRUE(heldOut) << "the held-out pendulum never stood still";
  EXPECT_EQ(ThreadFault(*heldOut, unit), "");
  // Nothing of the longer thread stays, not even the paler pixels of a
  // fractional scale: the stand looks as when it is painted anew.
  const std::optional<Frame> repainted = Uncover(s.xvfb().display(), window->id, unit);
  ASSERT_TRUE(repainted) << "the stand was not painted again after an expose";
  EXPECT_TRUE(repainted->image == heldOut->image)
      << "the stand changed when painted anew after the length was shortened";

  s.Key({"Tab", "Tab", "Tab", "Tab", "space"});  // "пуск"
  ASSERT_TRUE(s.WaitState(e2e::Button(kStart), "enabled", false));
  // Every new picture of the stand until the run has ended, however few a
  // busy machine lets us see.
  int frames = 0, faults = 0;
  std::string firstFault;
  QImage last = heldOut->image;
  for (const auto until = std::chrono::steady_clock::now() + e2e::kRunTimeout;
       !s.Find(Field(kAnswer)).Has("enabled") && std::chrono::steady_clock::now() < until;) {
    const std::optional<Frame> frame = Grab(s.xvfb().display(), window->id, unit);
    ASSERT_TRUE(frame);
    if (frame->image == last) continue;
    last = frame->image;
    ++frames;
    if (const std::string fault = ThreadFault(*frame, unit); !fault.empty()) {
      if (faults++ == 0) firstFault = fault;
    }
  }
  EXPECT_EQ(e2e::WaitForRunEnd(s), e2e::kShortestRunTime);
  EXPECT_GE(frames, 2) << "the pendulum was seen to move in " << frames << " frames of the run";
  EXPECT_EQ(faults, 0) << "in " << faults << " of " << frames << " frames, first: " << firstFault;

  const std::optional<Frame> end = SettledGrab(s.xvfb().display(), window->id, unit);
  ASSERT_TRUE(end) << "the pendulum never stood still after the run";
  EXPECT_EQ(ThreadFault(*end, unit), "");
  const std::optional<Frame> exposed = Uncover(s.xvfb().display(), window->id, unit);
  ASSERT_TRUE(exposed) << "the stand was not painted again after an expose";
  EXPECT_EQ(ThreadFault(*exposed, unit), "") << "after an expose";
  // The ball back where it was held out: the thread as it was then.
  EXPECT_TRUE(Thread(*end) == Thread(*heldOut)) << "the thread at the end differs from the held-out one";
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledSwing,
                         testing::Values(Scale{"Factor125", {"QT_SCALE_FACTOR=1.25"}, false},
                                         Scale{"Factor150", {"QT_SCALE_FACTOR=1.5"}, false},
                                         Scale{"Factor175", {"QT_SCALE_FACTOR=1.75"}, false},
                                         Scale{"XftDpi120", {}, false, 120}, Scale{"XftDpi144", {}, false, 144},
                                         Scale{"XftDpi168", {}, false, 168},
                                         Scale{"SmallScreen", {}, true}),
                         [](const testing::TestParamInfo<Scale>& info) { return std::string(info.param.name); });

}  // namespace
