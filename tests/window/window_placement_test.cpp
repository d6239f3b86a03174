// What a window manager, or any client, writes as the window's frame is
// taken only where it leaves the window room on its screen.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

#include "window/window_placement.h"

namespace {

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t kIntMax = std::numeric_limits<std::int32_t>::max();

struct FrameCase {
  std::array<std::uint32_t, 4> extents;  // left, right, top, bottom
  QSize screen;
  QMargins frame;  // left, top, right, bottom
};

TEST(BoundedFrameTest, TakesOnlyAFrameThatLeavesTheWindowRoom) {
  const FrameCase cases[] = {
      {{0, 0, 0, 0}, {1024, 768}, {}},
      {{4, 4, 28, 4}, {1024, 768}, {4, 28, 4, 4}},
      {{1, 2, 3, 4}, {1024, 768}, {1, 3, 2, 4}},
      // Just room for a column and a row of pixels, and none.
      {{1000, 23, 700, 67}, {1024, 768}, {1000, 700, 23, 67}},
      {{1000, 24, 0, 0}, {1024, 768}, {}},
      {{0, 0, 768, 0}, {1024, 768}, {}},
      {{1024, 0, 0, 0}, {1024, 768}, {}},
      // Beyond any int, and sums beyond 32 bits.
      {{kIntMax, 0, kIntMax, 0}, {1024, 768}, {}},
      {{kIntMax + 1, 0, 0, 0}, {1024, 768}, {}},
      {{kMax, kMax, kMax, kMax}, {1024, 768}, {}},
      {{kMax, 1, 0, 0}, {1024, 768}, {}},
      {{0, 0, 1, kMax}, {1024, 768}, {}},
      {{0, 0, 0, kIntMax}, {kIntMax, kIntMax}, {}},
      {{kIntMax - 1, 0, 0, 0}, {kIntMax, kIntMax}, {kIntMax - 1, 0, 0, 0}},
      // No screen to measure against.
      {{4, 4, 28, 4}, {}, {}},
      {{4, 4, 28, 4}, {0, 768}, {}},
  };
  for (const FrameCase& c : cases) {
    EXPECT_EQ(BoundedFrame(c.extents, c.screen), c.frame)
        << "extents " << c.extents[0] << "," << c.extents[1] << "," << c.extents[2] << "," << c.extents[3]
        << " on " << c.screen.width() << "x" << c.screen.height();
  }
}

}  // namespace
