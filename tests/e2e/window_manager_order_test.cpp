// The laboratory's first start under a window manager, with the window
// manager's steps, and the screen's change of size, forced into every order
// in which they can reach the program: the window asks for its size from
// what it knows for sure, never from a frame caught half made.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/program_session.h"
#include "tests/e2e/scripted_window_manager.h"

namespace {

using e2e::ProgramSession;
using e2e::ScriptedWindowManager;
using e2e::XvfbServer;
using Step = ScriptedWindowManager::Step;
using namespace std::chrono_literals;

struct Order {
  const char* label;
  std::vector<Step> script;
};

std::ostream& operator<<(std::ostream& out, const Order& o) { return out << o.label; }

std::string Describe(const std::vector<std::array<int, 2>>& sizes) {
  std::ostringstream out;
  for (const auto& [w, h] : sizes) out << " " << w << "x" << h;
  return out.str();
}

class WindowManagerOrderTest : public testing::TestWithParam<Order> {
 protected:
  ProgramSession::Options Options() {
    ProgramSession::Options options;
    options.labMode = false;
    options.server.width = 1024;
    options.server.height = 768;
    options.prepare = [this](XvfbServer& server) {
      ASSERT_TRUE(server.AddMode(small_));
      ScriptedWindowManager::Options script;
      script.script = GetParam().script;
      script.changeScreen = [this, &server] {
        server.Xrandr({"--output", server.OutputName(), "--mode", small_.name});
      };
      manager_.emplace(server.display(), script);
      manager_->WaitUntilReady();
    };
    return options;
  }

  const e2e::ModeLine small_ = e2e::MakeModeLine(800, 600);
  ProgramSession s_{Options()};
  // Ends before the server does: Xlib ends a process whose server has gone.
  std::optional<ScriptedWindowManager> manager_;
};

// On a 1024 × 768 screen that becomes 800 × 600 at some step. The frame is
// 3, 3, 25 and 4 pixels wide, 6 × 29 in all; the client laid out is then
// 757 × 687, and fits the 794 × 571 left of 800 × 600 at 0.83: 628 × 570,
// framed 634 × 599, centred at 83, 0.
TEST_P(WindowManagerOrderTest, TheWindowAsksForTheSizeThatFitsTheScreen) {
  s_.Start();
  ASSERT_TRUE(XvfbServer::WaitFor([&] { return manager_->Done(); }, 20s)) << "the script did not run to its end";

  std::optional<e2e::WindowGeometry> window;
  const auto fitted = [&] {
    window = s_.ProgramWindow();
    return window && window->width == 628 && window->height == 570 && window->x == 86 && window->y == 25;
  };
  EXPECT_TRUE(XvfbServer::WaitFor(fitted, 5s))
      << (window ? std::to_string(window->width) + "x" + std::to_string(window->height) + "+" +
                       std::to_string(window->x) + "+" + std::to_string(window->y)
                 : "no window")
      << "; asked for" << Describe(manager_->RequestedSizes());
  // The last size asked for, and never one larger than the larger of the
  // screens, not even for a moment.
  const auto sizes = manager_->RequestedSizes();
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back(), (std::array<int, 2>{628, 570})) << "asked for" << Describe(sizes);
  EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](const auto& size) { return size[0] <= 1024 && size[1] <= 768; }))
      << "asked for" << Describe(sizes);
  s_.Click(e2e::Button(e2e::names::kExit));
  EXPECT_TRUE(e2e::ExitedWith(s_.WaitForExit(), 0));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, WindowManagerOrderTest,
    testing::Values(
        Order{"ScreenBeforeTheFrame", {Step::kScreen, Step::kReparent, Step::kMap, Step::kExtents, Step::kSizeFrame}},
        // openbox's order, with the screen's change between its reparenting
        // and its sizing of the frame: the start that once came up at
        // 1525 × 1431.
        Order{"ScreenInTheEmptyFrame", {Step::kReparent, Step::kMap, Step::kScreen, Step::kExtents, Step::kSizeFrame}},
        Order{"ScreenInTheEmptyFrameBeforeTheExtents",
              {Step::kReparent, Step::kMap, Step::kScreen, Step::kSizeFrame, Step::kExtents}},
        Order{"ScreenBeforeTheExtents", {Step::kReparent, Step::kMap, Step::kSizeFrame, Step::kScreen, Step::kExtents}},
        Order{"ScreenLast", {Step::kReparent, Step::kMap, Step::kExtents, Step::kSizeFrame, Step::kScreen}},
        Order{"ExtentsFirst", {Step::kExtents, Step::kReparent, Step::kMap, Step::kScreen, Step::kSizeFrame}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
