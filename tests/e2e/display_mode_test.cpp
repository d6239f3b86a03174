#include "shell/display_apply.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shell/scoped_env.h"
#include "tests/e2e/display_reading.h"
#include "tests/e2e/xvfb_server.h"

// Xlib's macros (None, Bool …) clash with GoogleTest's names: last.
#include <X11/Xlib.h>

namespace shell {
// Lets GoogleTest print sizes in failure messages.
void PrintTo(const ScreenSize& size, std::ostream* out) {
  *out << size.width << "x" << size.height;
}
}  // namespace shell

namespace {

using e2e::MakeModeLine;
using shell::ScopedEnv;
using e2e::XvfbServer;
using e2e::CurrentScreenSize;
using shell::ScreenSize;
using e2e::SetScreenResolution;

class DisplayModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_.Start();
    display_.emplace("DISPLAY", xvfb_.display());
  }

  ScreenSize ServerSize() const {
    const auto screen = xvfb_.Screen();
    if (!screen) return {};
    return ScreenSize{static_cast<std::int16_t>(screen->width),
                      static_cast<std::int16_t>(screen->height)};
  }

  XvfbServer xvfb_;
  std::optional<ScopedEnv> display_;
};

TEST_F(DisplayModeTest, SwitchesTo1024x768AndBackKeepingTheDpi) {
  ASSERT_TRUE(xvfb_.AddMode(e2e::kMode1024x768));
  const auto before = xvfb_.Screen();
  ASSERT_TRUE(before);
  ASSERT_EQ(CurrentScreenSize(), (ScreenSize{1280, 1024}));

  SetScreenResolution(1024, 768);
  EXPECT_EQ(CurrentScreenSize(), (ScreenSize{1024, 768}));
  const auto switched = xvfb_.Screen();
  ASSERT_TRUE(switched);
  EXPECT_EQ(switched->width, 1024);
  EXPECT_EQ(switched->height, 768);
  EXPECT_NEAR(switched->widthMm, before->widthMm * 1024.0 / 1280.0, 1.0);
  EXPECT_NEAR(switched->heightMm, before->heightMm * 768.0 / 1024.0, 1.0);
  EXPECT_EQ(xvfb_.CurrentModeName(), e2e::kMode1024x768.name);

  SetScreenResolution(1280, 1024);
  EXPECT_EQ(CurrentScreenSize(), (ScreenSize{1280, 1024}));
  const auto restored = xvfb_.Screen();
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->width, 1280);
  EXPECT_EQ(restored->height, 1024);
  EXPECT_NEAR(restored->widthMm, before->widthMm, 1.0);
  EXPECT_NEAR(restored->heightMm, before->heightMm, 1.0);
}

// Saving and switching in one piece: what was found comes out before the
// switch, once, exactly as SaveScreen reads it.
TEST_F(DisplayModeTest, SaveAndSwitchHandsOverWhatItFoundThenSwitches) {
  ASSERT_TRUE(xvfb_.AddMode(e2e::kMode1024x768));
  const std::optional<shell::SavedScreen> before = e2e::SaveScreen();
  ASSERT_TRUE(before);
  std::vector<shell::SavedScreen> found;
  const std::optional<shell::SavedScreen> saved =
      shell::SaveAndSwitch(1024, 768, [&](const shell::SavedScreen& s) { found.push_back(s); });
  EXPECT_EQ(saved, before);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.front(), *before);
  EXPECT_EQ(ServerSize(), (ScreenSize{1024, 768}));
  shell::RestoreScreen(*saved);
  EXPECT_EQ(ServerSize(), (ScreenSize{1280, 1024}));
}

// One side grows while the other shrinks: the screen must hold the CRTC at
// every step or the server refuses.
TEST_F(DisplayModeTest, SwitchesWhereOneSideGrowsAndTheOtherShrinks) {
  ASSERT_TRUE(xvfb_.AddMode(MakeModeLine(1280, 768)));
  ASSERT_TRUE(xvfb_.AddMode(MakeModeLine(1024, 1024)));
  const std::vector<ScreenSize> steps{{1280, 768}, {1024, 1024}, {1280, 768}, {1280, 1024}};
  for (const ScreenSize& step : steps) {
    SetScreenResolution(step.width, step.height);
    EXPECT_EQ(ServerSize(), step);
    EXPECT_EQ(CurrentScreenSize(), step);
  }
}

struct RateCase {
  double startHz;
  const char* expectedMode;
};

class DisplayModeRateTest : public DisplayModeTest,
                            public ::testing::WithParamInterface<RateCase> {};

// Among two modes of the size, the one nearest the current refresh rate.
TEST_P(DisplayModeRateTest, PicksTheModeNearestTheCurrentRate) {
  const RateCase& c = GetParam();
  const e2e::ModeLine start = MakeModeLine(1280, 1024, c.startHz);
  ASSERT_TRUE(xvfb_.AddMode(start));
  ASSERT_TRUE(xvfb_.AddMode(MakeModeLine(1024, 768, 60)));
  ASSERT_TRUE(xvfb_.AddMode(MakeModeLine(1024, 768, 75)));
  ASSERT_EQ(xvfb_.Run({"xrandr", "--output", xvfb_.OutputName(), "--mode", start.name}).exitCode,
            0);

  SetScreenResolution(1024, 768);
  EXPECT_EQ(ServerSize(), (ScreenSize{1024, 768}));
  EXPECT_EQ(xvfb_.CurrentModeName(), c.expectedMode);
}

INSTANTIATE_TEST_SUITE_P(Rates, DisplayModeRateTest,
                         ::testing::Values(RateCase{60, "1024x768_60.00"},
                                           RateCase{75, "1024x768_75.00"},
                                           RateCase{72, "1024x768_75.00"}),
                         [](const auto& info) {
                           return "From" + std::to_string(int(info.param.startHz)) + "Hz";
                         });

// A display already at the size is left exactly as it is, whatever its rate.
TEST_F(DisplayModeTest, LeavesAnOutputAlreadyShowingTheSizeAlone) {
  ASSERT_TRUE(xvfb_.AddMode(MakeModeLine(1024, 768, 60)));
  ASSERT_TRUE(xvfb_.AddMode(MakeModeLine(1024, 768, 75)));
  ASSERT_EQ(
      xvfb_.Run({"xrandr", "--output", xvfb_.OutputName(), "--mode", "1024x768_75.00"}).exitCode, 0);

  SetScreenResolution(1024, 768);
  EXPECT_EQ(xvfb_.CurrentModeName(), "1024x768_75.00");
  EXPECT_EQ(CurrentScreenSize(), (ScreenSize{1024, 768}));
}

class DisplayModeUnavailableTest : public DisplayModeTest,
                                   public ::testing::WithParamInterface<ScreenSize> {};

// No mode of the size: nothing changes and nothing fails, however odd the size.
TEST_P(DisplayModeUnavailableTest, ChangesNothing) {
  const ScreenSize size = GetParam();
  SetScreenResolution(size.width, size.height);
  EXPECT_EQ(ServerSize(), (ScreenSize{1280, 1024}));
  EXPECT_EQ(CurrentScreenSize(), (ScreenSize{1280, 1024}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, DisplayModeUnavailableTest,
                         ::testing::Values(ScreenSize{1024, 768}, ScreenSize{1000, 700},
                                           ScreenSize{1280, 768}, ScreenSize{0, 0},
                                           ScreenSize{-1024, -768}, ScreenSize{32767, 32767}));

int foreignErrors = 0;
int CountForeignError(Display*, XErrorEvent*) {
  ++foreignErrors;
  return 0;
}

// The switch traps X errors only for its own connection and only for a
// while: the program's handler is back afterwards and was not called.
TEST_F(DisplayModeTest, PutsTheProgramsXErrorHandlerBack) {
  ASSERT_TRUE(xvfb_.AddMode(e2e::kMode1024x768));
  foreignErrors = 0;
  const XErrorHandler previous = XSetErrorHandler(CountForeignError);

  SetScreenResolution(1024, 768);
  SetScreenResolution(1000, 700);
  SetScreenResolution(1280, 1024);

  EXPECT_EQ(XSetErrorHandler(previous), &CountForeignError);
  EXPECT_EQ(foreignErrors, 0);
  EXPECT_EQ(ServerSize(), (ScreenSize{1280, 1024}));
}

// An X server without RandR: the size can still be read, nothing switches.
TEST(DisplayModeNoRandrTest, ReadsTheSizeButSwitchesNothing) {
  XvfbServer::Options options;
  options.extraArguments = {"-extension", "RANDR"};
  XvfbServer xvfb(options);
  xvfb.Start();
  ScopedEnv display("DISPLAY", xvfb.display());
  {
    // Some Xvfb builds keep RandR whatever they are told; then this case
    // cannot be made here.
    Display* x = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(x, nullptr);
    int opcode = 0, event = 0, error = 0;
    const bool hasRandr = XQueryExtension(x, "RANDR", &opcode, &event, &error);
    XCloseDisplay(x);
    if (hasRandr) GTEST_SKIP() << "this Xvfb cannot run without RandR";
  }

  EXPECT_EQ(CurrentScreenSize(), (ScreenSize{1280, 1024}));
  SetScreenResolution(1024, 768);
  const auto screen = xvfb.Screen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->width, 1280);
  EXPECT_EQ(screen->height, 1024);
}

class DisplayModeWithoutX11Test
    : public DisplayModeTest,
      public ::testing::WithParamInterface<std::optional<std::string>> {};

// Without a reachable X11 display nothing is read and nothing is switched,
// not even the server that was set up with the mode.
TEST_P(DisplayModeWithoutX11Test, DoesNothing) {
  ASSERT_TRUE(xvfb_.AddMode(e2e::kMode1024x768));
  ScopedEnv display("DISPLAY", GetParam());

  EXPECT_EQ(shell::X11DisplayName().has_value(), GetParam() && !GetParam()->empty());
  EXPECT_FALSE(CurrentScreenSize());
  SetScreenResolution(1024, 768);
  EXPECT_EQ(ServerSize(), (ScreenSize{1280, 1024}));
}

INSTANTIATE_TEST_SUITE_P(Displays, DisplayModeWithoutX11Test,
                         ::testing::Values(std::nullopt, std::optional<std::string>(""),
                                           std::optional<std::string>(":65000")));

// Once a QGuiApplication exists its platform decides, not DISPLAY.
TEST_F(DisplayModeTest, AnOffscreenApplicationHasNoX11Display) {
  ASSERT_TRUE(xvfb_.AddMode(e2e::kMode1024x768));
  const e2e::CommandResult result =
      xvfb_.Run({PENDULUM_SHELL_PROBE, "qt", "-platform", "offscreen"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("display=none\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("size=none\n"), std::string::npos) << result.output;
  EXPECT_EQ(ServerSize(), (ScreenSize{1280, 1024}));
}

TEST_F(DisplayModeTest, AnXcbApplicationSwitchesItsOwnDisplay) {
  ASSERT_TRUE(xvfb_.AddMode(e2e::kMode1024x768));
  const e2e::CommandResult result = xvfb_.Run(
      {PENDULUM_SHELL_PROBE, "qt", "-platform", "xcb", "-display", xvfb_.display()}, {"DISPLAY"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("display=" + xvfb_.display() + "\n"), std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("size=1280x1024\n"), std::string::npos) << result.output;
  EXPECT_EQ(ServerSize(), (ScreenSize{1024, 768}));
}

}  // namespace
