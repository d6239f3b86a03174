// The display switch and its restore on an X server with two outputs, called
// directly: what happens to the layout between the switch and the restore,
// and a display the switch has nothing to do on.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/display_apply.h"
#include "shell/scoped_env.h"
#include "tests/e2e/display_reading.h"
#include "tests/e2e/xvfb_server.h"

namespace {

using shell::ScopedEnv;
using e2e::XvfbServer;
using Outputs = std::map<std::string, std::string>;

class TwoOutputsDisplayModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto why = XvfbServer::XorgDummyUnavailable()) GTEST_SKIP() << *why;
    XvfbServer::Options options;
    options.backend = e2e::Backend::kXorgDummy;
    xorg_.emplace(options);
    xorg_->Start();
    display_.emplace("DISPLAY", xorg_->display());
    xorg_->ConnectDummyOutput("DUMMY1", "1280x1024");
  }

  // The teacher's monitor on the left and primary, the projector beside it.
  void Extended(const std::string& monitorMode) const {
    xorg_->Xrandr({"--output", "DUMMY0", "--primary", "--mode", monitorMode, "--pos", "0x0", "--output",
                   "DUMMY1", "--mode", "1280x1024", "--right-of", "DUMMY0"});
  }

  std::optional<XvfbServer> xorg_;
  std::optional<ScopedEnv> display_;
};

struct MeanwhileCase {
  const char* label;
  std::vector<std::string> xrandr;  // done while the laboratory runs
};

std::ostream& operator<<(std::ostream& out, const MeanwhileCase& c) { return out << c.label; }

class TwoOutputsMeanwhileTest : public TwoOutputsDisplayModeTest,
                                public ::testing::WithParamInterface<MeanwhileCase> {};

// The restore gives back the layout found before the switch, whatever was
// changed while the laboratory ran.
TEST_P(TwoOutputsMeanwhileTest, RestoreUndoesIt) {
  Extended("1920x1080");
  const std::string before = xorg_->RandrState();
  const std::optional<shell::SavedScreen> saved = e2e::SaveScreen();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size, (shell::ScreenSize{1920, 1080}));
  EXPECT_EQ(saved->output, "DUMMY0");
  e2e::SetScreenResolution(1024, 768);
  ASSERT_EQ(xorg_->LitOutputs(), (Outputs{{"DUMMY0", "1024x768+0+0"}, {"DUMMY1", "1280x1024+1920+0"}}));

  xorg_->Xrandr(GetParam().xrandr);
  ASSERT_NE(xorg_->RandrState(), before) << "the change changed nothing";
  shell::RestoreScreen(*saved);
  const std::string after = xorg_->RandrState();
  EXPECT_TRUE(after == before) << XvfbServer::StateDifferences(before, after);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, TwoOutputsMeanwhileTest,
    ::testing::Values(MeanwhileCase{"ProjectorMoved", {"--output", "DUMMY1", "--pos", "1024x0"}},
                      MeanwhileCase{"ProjectorTurnedOff", {"--output", "DUMMY1", "--off"}},
                      MeanwhileCase{"ProjectorAtAnotherMode", {"--output", "DUMMY1", "--mode", "800x600"}},
                      MeanwhileCase{"PrimaryMoved", {"--output", "DUMMY1", "--primary"}},
                      MeanwhileCase{"ScreenGrown", {"--fb", "3600x1300"}},
                      MeanwhileCase{"MillimetresChanged", {"--fbmm", "500x200"}}),
    [](const auto& info) { return std::string(info.param.label); });

// A mode deleted while the laboratory ran cannot come back; its size does,
// and nothing is left half done.
TEST_F(TwoOutputsDisplayModeTest, ASavedModeDeletedMeanwhileComesBackBySize) {
  const e2e::ModeLine mode = e2e::MakeModeLine(1920, 1080, 50);
  ASSERT_EQ(xorg_->OutputName(), "DUMMY0") << "AddMode adds to the first connected output";
  ASSERT_TRUE(xorg_->AddMode(mode));
  Extended(mode.name);
  const Outputs before = xorg_->LitOutputs();
  const std::optional<shell::SavedScreen> saved = e2e::SaveScreen();
  ASSERT_TRUE(saved);
  e2e::SetScreenResolution(1024, 768);
  ASSERT_EQ(xorg_->CurrentModeName(), "1024x768");

  xorg_->Xrandr({"--delmode", "DUMMY0", mode.name});
  xorg_->Xrandr({"--rmmode", mode.name});
  shell::RestoreScreen(*saved);
  EXPECT_EQ(xorg_->LitOutputs(), before);
  EXPECT_EQ(xorg_->CurrentModeName(), "1920x1080");
  const auto screen = xorg_->Screen();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->width, 3200);
  EXPECT_EQ(screen->height, 1080);
}

// The server refuses the last step of a restore (a screen too small for its
// CRTCs): what was done before it is undone, and the size switched to
// instead is the one the monitor has, so nothing changes at all.
TEST_F(TwoOutputsDisplayModeTest, ARefusedRestoreLeavesTheLayoutAsItWas) {
  Extended("1920x1080");
  const std::string before = xorg_->RandrState();
  std::optional<shell::SavedScreen> refused = e2e::SaveScreen();
  ASSERT_TRUE(refused && refused->layout);
  // DUMMY1 moves onto the monitor, and the screen is smaller than either.
  for (shell::CrtcLayout& crtc : refused->layout->crtcs) {
    if (crtc.x == 1920) crtc.x = 0;
  }
  refused->layout->width = 100;
  refused->layout->height = 100;

  shell::RestoreScreen(*refused);
  const std::string after = xorg_->RandrState();
  EXPECT_TRUE(after == before) << XvfbServer::StateDifferences(before, after);
}

// Already at the laboratory's size: neither the switch nor the restore sends
// the server anything, so even the times of its last change stay, and a
// screen larger than its outputs keeps its size.
TEST_F(TwoOutputsDisplayModeTest, AMonitorAlreadyAt1024x768IsNotTouched) {
  Extended("1024x768");
  xorg_->Xrandr({"--fb", "3000x1200"});
  const std::string before = xorg_->Run({"xrandr", "--verbose"}).output;
  const std::optional<shell::SavedScreen> saved = e2e::SaveScreen();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size, (shell::ScreenSize{1024, 768}));
  e2e::SetScreenResolution(1024, 768);
  EXPECT_EQ(xorg_->Run({"xrandr", "--verbose"}).output, before);
  shell::RestoreScreen(*saved);
  const std::string after = xorg_->Run({"xrandr", "--verbose"}).output;
  EXPECT_TRUE(after == before) << XvfbServer::StateDifferences(before, after);
}

}  // namespace
