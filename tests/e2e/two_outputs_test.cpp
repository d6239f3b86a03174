// The real program on an X server with two outputs, a teacher's monitor and a
// projector, in the layouts a classroom has: which outputs it switches, where
// its window appears, and that every way out gives back exactly the layout it
// found, modes, positions, primary and the screen's size in pixels and
// millimetres alike.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/program_session.h"

namespace {

using e2e::ProgramSession;
using e2e::XvfbServer;
using namespace std::chrono_literals;

using Outputs = std::map<std::string, std::string>;  // output → "WxH+X+Y"

struct LayoutCase {
  const char* label;
  // xrandr arguments, run in order once DUMMY1 is connected.
  std::vector<std::vector<std::string>> layout;
  Outputs whileRunning;  // every lit output
  int windowX;
  int windowY;
  // Added to DUMMY0, the first connected output, before the layout.
  std::optional<e2e::ModeLine> addedMode = std::nullopt;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) { return out << c.label; }

// A mode that no output prefers, at a rate of its own.
const e2e::ModeLine k1920x1080At50 = e2e::MakeModeLine(1920, 1080, 50);

const LayoutCase kLayouts[] = {
    {"ExtendedLeftToRight",
     {{"--output", "DUMMY0", "--primary", "--mode", "1920x1080", "--pos", "0x0", "--output", "DUMMY1", "--mode",
       "1280x1024", "--pos", "1920x0"}},
     {{"DUMMY0", "1024x768+0+0"}, {"DUMMY1", "1280x1024+1920+0"}},
     130,
     26},
    // The switched output is neither the first one nor at +0+0.
    {"PrimaryOnTheRight",
     {{"--output", "DUMMY0", "--mode", "1280x1024", "--pos", "0x0", "--output", "DUMMY1", "--primary", "--mode",
       "1920x1080", "--pos", "1280x0"}},
     {{"DUMMY0", "1280x1024+0+0"}, {"DUMMY1", "1024x768+1280+0"}},
     1280 + 130,
     26},
    {"PrimaryBelow",
     {{"--output", "DUMMY1", "--mode", "1280x1024", "--pos", "0x0", "--output", "DUMMY0", "--primary", "--mode",
       "1920x1080", "--pos", "0x1024"}},
     {{"DUMMY0", "1024x768+0+1024"}, {"DUMMY1", "1280x1024+0+0"}},
     130,
     1024 + 26},
    // No output is primary: the first connected one is switched.
    {"NoPrimary",
     {{"--output", "DUMMY0", "--mode", "1280x1024", "--pos", "0x0", "--output", "DUMMY1", "--mode", "1920x1080",
       "--pos", "1280x0"},
      {"--noprimary"}},
     {{"DUMMY0", "1024x768+0+0"}, {"DUMMY1", "1920x1080+1280+0"}},
     130,
     26},
    {"MirroredAt1920x1080",
     {{"--output", "DUMMY0", "--primary", "--mode", "1920x1080", "--pos", "0x0", "--output", "DUMMY1", "--mode",
       "1920x1080", "--pos", "0x0"}},
     {{"DUMMY0", "1024x768+0+0"}, {"DUMMY1", "1024x768+0+0"}},
     130,
     26},
    // Smaller than the laboratory: the screen grows for both.
    {"MirroredAt800x600",
     {{"--output", "DUMMY0", "--primary", "--mode", "800x600", "--pos", "0x0", "--output", "DUMMY1", "--mode",
       "800x600", "--pos", "0x0"}},
     {{"DUMMY0", "1024x768+0+0"}, {"DUMMY1", "1024x768+0+0"}},
     130,
     26},
    // The projector shows the same corner but a larger area: not a mirror.
    {"OverlappingNotMirrored",
     {{"--output", "DUMMY0", "--primary", "--mode", "1280x1024", "--pos", "0x0", "--output", "DUMMY1", "--mode",
       "1920x1080", "--pos", "0x0"}},
     {{"DUMMY0", "1024x768+0+0"}, {"DUMMY1", "1920x1080+0+0"}},
     130,
     26},
    // Modes of the right size but not the ones that come back by size.
    {"PrimaryAt1920x1080At50Hz",
     {{"--output", "DUMMY0", "--primary", "--mode", k1920x1080At50.name, "--pos", "0x0", "--output", "DUMMY1",
       "--mode", "1280x1024", "--pos", "1920x0"}},
     {{"DUMMY0", "1024x768+0+0"}, {"DUMMY1", "1280x1024+1920+0"}},
     130,
     26,
     k1920x1080At50},
    {"PrimaryAt800x600At85Hz",
     {{"--output", "DUMMY0", "--primary", "--mode", "800x600", "--rate", "85", "--pos", "0x0", "--output",
       "DUMMY1", "--mode", "1280x1024", "--pos", "800x0"}},
     {{"DUMMY0", "1024x768+0+0"}, {"DUMMY1", "1280x1024+800+0"}},
     130,
     26},
    // A screen larger than its outputs cover, in millimetres of its own that
    // no rounding of a DPI gives back.
    {"ScreenLargerThanItsOutputs",
     {{"--output", "DUMMY0", "--primary", "--mode", "1920x1080", "--pos", "0x0", "--output", "DUMMY1", "--mode",
       "1280x1024", "--pos", "1920x0"},
      // Without --fb, xrandr fits the screen to the outputs again.
      {"--fb", "3400x1200", "--fbmm", "841x297"}},
     {{"DUMMY0", "1024x768+0+0"}, {"DUMMY1", "1280x1024+1920+0"}},
     130,
     26},
    // The screen narrows with the switch and widens again: millimetres
    // recomputed from the DPI each time would come back 842.
    {"ScreenMillimetresOfTheirOwn",
     {{"--output", "DUMMY0", "--mode", "1280x1024", "--pos", "0x0", "--output", "DUMMY1", "--primary", "--mode",
       "1920x1080", "--pos", "1280x0"},
      {"--fbmm", "841x284"}},
     {{"DUMMY0", "1280x1024+0+0"}, {"DUMMY1", "1024x768+1280+0"}},
     1280 + 130,
     26},
};

enum class Way { kEsc, kSigterm, kSigkill };

std::string WayName(Way way) {
  switch (way) {
    case Way::kEsc:
      return "Esc";
    case Way::kSigterm:
      return "Sigterm";
    case Way::kSigkill:
      return "Sigkill";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& out, Way way) { return out << WayName(way); }

class TwoOutputsTest : public ::testing::TestWithParam<std::tuple<LayoutCase, Way>> {
 protected:
  void SetUp() override {
    if (const auto why = XvfbServer::XorgDummyUnavailable()) GTEST_SKIP() << *why;
  }
};

TEST_P(TwoOutputsTest, SwitchesTheRightOutputsAndGivesTheLayoutBackExactly) {
  const auto& [c, way] = GetParam();
  std::string before;
  ProgramSession::Options options;
  options.labMode = false;  // the dummy driver has 1024×768 already
  options.server.backend = e2e::Backend::kXorgDummy;
  options.prepare = [&](XvfbServer& x) {
    x.ConnectDummyOutput("DUMMY1", "1280x1024");
    if (c.addedMode) {
      if (x.OutputName() != "DUMMY0" || !x.AddMode(*c.addedMode)) throw std::runtime_error("no mode added to DUMMY0");
    }
    for (const std::vector<std::string>& args : c.layout) x.Xrandr(args);
    before = x.RandrState();
  };
  ProgramSession s(options);
  s.Start();
  XvfbServer& x = s.xvfb();

  Outputs running;
  EXPECT_TRUE(XvfbServer::WaitFor([&] { return (running = x.LitOutputs()) == c.whileRunning; }))
      << ::testing::PrintToString(running);
  std::optional<e2e::WindowGeometry> window;
  // Qt learns of the new size a moment after the switch and centres again.
  EXPECT_TRUE(XvfbServer::WaitFor([&] {
    window = s.ProgramWindow();
    return window && window->x == c.windowX && window->y == c.windowY;
  }));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->x, c.windowX);
  EXPECT_EQ(window->y, c.windowY);
  EXPECT_EQ(window->width, 763);
  EXPECT_EQ(window->height, 716);

  switch (way) {
    case Way::kEsc:
      // A click on a label gives the window the keyboard without moving the focus.
      s.Click({{"role", "label"}, {"description", QString::fromUtf8("Название работы")}});
      s.Key({"Escape"});
      break;
    case Way::kSigterm:
      ASSERT_EQ(kill(s.pid(), SIGTERM), 0);
      break;
    case Way::kSigkill:
      ASSERT_EQ(kill(s.pid(), SIGKILL), 0);
      break;
  }
  const std::optional<int> status = s.WaitForExit(20s);
  ASSERT_TRUE(status) << "the program did not end";
  if (way == Way::kSigkill) {
    EXPECT_TRUE(WIFSIGNALED(*status)) << "wait status " << *status;
    // The watchdog restores a moment after the program is gone.
    XvfbServer::WaitFor([&] { return x.RandrState() == before; }, 20s);
  } else {
    EXPECT_TRUE(e2e::ExitedWith(status, 0)) << "wait status " << *status;
  }
  const std::string after = x.RandrState();
  EXPECT_TRUE(after == before) << XvfbServer::StateDifferences(before, after);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TwoOutputsTest,
                         ::testing::Combine(::testing::ValuesIn(kLayouts),
                                            ::testing::Values(Way::kEsc, Way::kSigterm, Way::kSigkill)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).label) + "_" +
                                  WayName(std::get<1>(info.param));
                         });

}  // namespace
