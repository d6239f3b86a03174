// The display plan against layouts written out as values: those the X server
// tests build and those no test server can (a mirror lacking the mode, two
// outputs on one CRTC, rotation, panning, three outputs). Every plan is also
// carried out on a model of the server that refuses what RandR refuses.

#include "shell/display_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace shell {

// Printed in failures as they would be read.
void PrintTo(const CrtcLayout& c, std::ostream* os) {
  *os << "crtc " << c.crtc << ": mode " << c.mode << " at " << c.x << "," << c.y << " " << c.width << "x" << c.height
      << " rot " << c.rotation << " outputs";
  for (const auto o : c.outputs) *os << " " << o;
  if (c.panning.Enabled()) *os << " panning " << c.panning.width << "x" << c.panning.height;
}
// Prints the CRTCs with the overload above. Both stand in namespace shell, where GoogleTest finds
// them by argument-dependent lookup; Reaches also calls this one to show a wrong result.
void PrintTo(const ScreenLayout& l, std::ostream* os) {
  *os << l.width << "x" << l.height << " (" << l.widthMm << "x" << l.heightMm << " mm), primary " << l.primary;
  for (const CrtcLayout& c : l.crtcs) {
    *os << "; ";
    PrintTo(c, os);
  }
}

}  // namespace shell

namespace {

using shell::CrtcLayout;
using shell::DisplayState;
using shell::ModeInfo;
using shell::OutputInfo;
using shell::Panning;
using shell::SavedScreen;
using shell::ScreenLayout;
using shell::Step;

// Modes by id: the id says the size, so a table reads at a glance.
constexpr std::uint32_t k1920 = 1;      // 1920 × 1080, 60 Hz
// Ids start at 1 because mode 0 stands for a CRTC that is off.
constexpr std::uint32_t k1280 = 2;      // 1280 × 1024, 60 Hz
constexpr std::uint32_t k1024 = 3;      // 1024 × 768, 60 Hz
constexpr std::uint32_t k1024at75 = 4;  // 1024 × 768, 75 Hz
constexpr std::uint32_t k1024at70 = 5;  // 1024 × 768, 70 Hz
constexpr std::uint32_t k768x1024 = 6;  // 768 × 1024: 1024 × 768 turned sideways
constexpr std::uint32_t k800 = 7;       // 800 × 600

// Crtc takes its sizes from this table, so a mode used there needs a row here. RestorePlansTest
// erases the second row by position, which ties it to the order of the rows.
const std::vector<ModeInfo> kModes = {
    {k1920, 1920, 1080, 60.0}, {k1280, 1280, 1024, 60.02}, {k1024, 1024, 768, 60.0}, {k1024at75, 1024, 768, 75.0},
    {k1024at70, 1024, 768, 70.1}, {k768x1024, 768, 1024, 60.0}, {k800, 800, 600, 60.3},
};

// Output and CRTC ids as the server numbers them.
constexpr std::uint32_t kA = 63;
constexpr std::uint32_t kB = 64;
constexpr std::uint32_t kC = 65;
constexpr std::uint32_t kCrtc1 = 41;
constexpr std::uint32_t kCrtc2 = 42;
constexpr std::uint32_t kCrtc3 = 43;

const char* NameOf(std::uint32_t output) { return output == kA ? "A" : output == kB ? "B" : "C"; }

// `preferred` counts the modes at the front of the list that are preferred; it is not an index.
// With {k1024at75, k1024, k1024at70} and 1, the 75 Hz mode is the preferred one. The default 0
// prefers none. A `crtc` of 0 means that no CRTC drives the output.
OutputInfo Output(std::uint32_t id, std::uint32_t crtc, std::vector<std::uint32_t> modes, std::size_t preferred = 0) {
  return {id, NameOf(id), true, crtc, std::move(modes), preferred};
}

CrtcLayout Crtc(std::uint32_t id, std::uint32_t mode, std::int32_t x, std::int32_t y,
                std::vector<std::uint32_t> outputs, std::uint16_t rotation = shell::kRotate0) {
  CrtcLayout c{id, mode, x, y, rotation, 0, 0, std::move(outputs), {}};
  if (mode != 0) {
    // The result is dereferenced unchecked, so a mode other than 0 must be in kModes.
    const ModeInfo& m = *std::find_if(kModes.begin(), kModes.end(), [&](const ModeInfo& i) { return i.id == mode; });
    const bool sideways = rotation == shell::kRotate90 || rotation == shell::kRotate270;
    // A quarter turn swaps the sides: k768x1024 at kRotate90 covers 1024 × 768 of the screen.
    // Width and height are therefore sizes on the screen, not those of the mode.
    c.width = sideways ? m.height : m.width;
    c.height = sideways ? m.width : m.height;
  }
  return c;
}

// Mode 0 skips the lookup and leaves the size at 0 × 0. ServerModel stores a CRTC turned off in
// this same form, so the two compare equal.
CrtcLayout Off(std::uint32_t id) { return Crtc(id, 0, 0, 0, {}); }

// The screen just holding its CRTCs, at 96 DPI (0.2646 mm a pixel), as a
// server reports it.
DisplayState State(std::vector<CrtcLayout> crtcs, std::vector<OutputInfo> outputs, std::uint32_t primary = 0) {
  DisplayState s;
  s.layout.primary = primary;
  s.layout.crtcs = std::move(crtcs);
  for (const CrtcLayout& c : s.layout.crtcs) {
    if (c.mode == 0) continue;
    // The farthest right edge wins: 1920 pixels at 0 and 1280 at 1920 make a screen 3200 wide.
    // Positions must not be negative, since the cast to unsigned would wrap them.
    s.layout.width = std::max(s.layout.width, std::uint32_t(c.x) + c.width);
    s.layout.height = std::max(s.layout.height, std::uint32_t(c.y) + c.height);
  }
  // Adding 0.5 before the cast rounds to the nearest millimetre: 1280 × 0.2646 = 338.7 becomes
  // 339.
  s.layout.widthMm = static_cast<std::uint32_t>(s.layout.width * 0.2646 + 0.5);
  s.layout.heightMm = static_cast<std::uint32_t>(s.layout.height * 0.2646 + 0.5);
  s.outputs = std::move(outputs);
  s.modes = kModes;
  s.sizes = {320, 200, 8192, 8192};
  return s;
}

// The layout `s` has, with `change` made to it and the screen's size set.
ScreenLayout With(const DisplayState& s, std::uint32_t width, std::uint32_t height,
                  const std::vector<CrtcLayout>& change) {
  ScreenLayout l = s.layout;
  // Replaces whole CRTCs by id, panning included, and leaves the others as they are. Each id in
  // `change` must exist in `s`, because the search result is dereferenced unchecked.
  for (const CrtcLayout& c : change) {
    *std::find_if(l.crtcs.begin(), l.crtcs.end(), [&](const CrtcLayout& o) { return o.crtc == c.crtc; }) = c;
  }
  l.width = width;
  l.height = height;
  // Keeps the millimetres per pixel of the old screen: 1280 pixels on 339 mm make 1024 pixels 271
  // mm. The old size must not be 0.
  l.widthMm = static_cast<std::uint32_t>(std::lround(width * (double(s.layout.widthMm) / s.layout.width)));
  l.heightMm = static_cast<std::uint32_t>(std::lround(height * (double(s.layout.heightMm) / s.layout.height)));
  // A side that keeps its pixels keeps its millimetres as they are, without passing through the
  // scaling.
  if (width == s.layout.width) l.widthMm = s.layout.widthMm;
  if (height == s.layout.height) l.heightMm = s.layout.heightMm;
  return l;
}

Panning PanOver(std::uint32_t width, std::uint32_t height) {
  Panning p;
  p.width = width;
  p.height = height;
  return p;
}

struct SwitchCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  DisplayState state;
  std::optional<ScreenLayout> switched;  // nullopt: nothing can be switched
  const char* output;                    // the target's name; "" for none
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

// The expected layouts answer one request, a switch to 1024 × 768. Cases that cannot be switched
// still name their target where one is lit.
std::vector<SwitchCase> SwitchCases() {
  std::vector<SwitchCase> cases;
  {
    DisplayState s = State({Crtc(kCrtc1, k1280, 0, 0, {kA})}, {Output(kA, kCrtc1, {k1280, k1024, k800}, 1)});
    cases.push_back({"OneOutput", s, With(s, 1024, 768, {Crtc(kCrtc1, k1024, 0, 0, {kA})}), "A"});
  }
  {
    // The current 75 Hz mode stays although a 60 Hz mode of the same size comes first in the list:
    // the right size is not switched for another rate.
    DisplayState s = State({Crtc(kCrtc1, k1024at75, 0, 0, {kA})}, {Output(kA, kCrtc1, {k1024, k1024at75})});
    cases.push_back({"AlreadyAtTheSizeChangesNothing", s, s.layout, "A"});
  }
  {
    DisplayState s = State({Crtc(kCrtc1, k1280, 0, 0, {kA})}, {Output(kA, kCrtc1, {k1280, k800})});
    cases.push_back({"NoModeOfTheSize", s, std::nullopt, "A"});
  }
  {
    DisplayState s = State({Off(kCrtc1)}, {Output(kA, 0, {k1280, k1024})});
    // With no CRTC lit, State computes a screen of 0 × 0. The size is set by hand because Found
    // must fall back on it.
    s.layout.width = 1280;
    s.layout.height = 1024;
    s.outputs[0].connected = false;
    cases.push_back({"NoLitOutput", s, std::nullopt, ""});
  }
  {
    // Of three modes of the size, the preferred one; without one preferred,
    // the rate nearest the current one (70.1 Hz is nearer 60 than 75 is).
    DisplayState s = State({Crtc(kCrtc1, k1280, 0, 0, {kA})}, {Output(kA, kCrtc1, {k1024at75, k1024, k1024at70}, 1)});
    // The 60 Hz mode would be nearest to the current 60.02 Hz, so this case fails if rate is
    // weighed before preference.
    cases.push_back({"PreferredModeWins", s, With(s, 1024, 768, {Crtc(kCrtc1, k1024at75, 0, 0, {kA})}), "A"});
    // Here the one preferred mode is k1280, which has the wrong size. The rates decide: 70.1 Hz is
    // 10.08 away from 60.02, and 75 Hz is 14.98 away.
    DisplayState t = State({Crtc(kCrtc1, k1280, 0, 0, {kA})}, {Output(kA, kCrtc1, {k1280, k1024at75, k1024at70}, 1)});
    cases.push_back({"NearestRateWins", t, With(t, 1024, 768, {Crtc(kCrtc1, k1024at70, 0, 0, {kA})}), "A"});
  }
  {
    // The primary output is the target even where it comes second.
    DisplayState s = State({Crtc(kCrtc1, k1280, 0, 0, {kA}), Crtc(kCrtc2, k1920, 1280, 0, {kB})},
                           {Output(kA, kCrtc1, {k1280}), Output(kB, kCrtc2, {k1920, k1024})}, kB);
    // B starts at 1280 and becomes 1024 wide, which gives 2304. The height is now set by A, at
    // 1024.
    cases.push_back(
        {"PrimaryComesFirst", s, With(s, 2304, 1024, {Crtc(kCrtc2, k1024, 1280, 0, {kB})}), "B"});
  }
  {
    // Side by side: only the target changes; the other keeps its place.
    DisplayState s = State({Crtc(kCrtc1, k1920, 0, 0, {kA}), Crtc(kCrtc2, k1280, 1920, 0, {kB})},
                           {Output(kA, kCrtc1, {k1920, k1024}), Output(kB, kCrtc2, {k1280, k1024})});
    // B stays at 1920 and ends at 3200, so the width does not shrink and a gap opens from 1024 to
    // 1920. The height falls from 1080 to B's 1024.
    cases.push_back({"SideBySide", s, With(s, 3200, 1024, {Crtc(kCrtc1, k1024, 0, 0, {kA})}), "A"});
  }
  {
    // A projector mirroring the monitor is switched with it.
    DisplayState s = State({Crtc(kCrtc1, k1920, 0, 0, {kA}), Crtc(kCrtc2, k1920, 0, 0, {kB})},
                           {Output(kA, kCrtc1, {k1920, k1024}), Output(kB, kCrtc2, {k1920, k1024at75})});
    // The two CRTCs need the same size but not the same mode: B has 1024 × 768 at 75 Hz alone and
    // takes that.
    cases.push_back({"MirrorSwitchedWithIt", s,
                     With(s, 1024, 768, {Crtc(kCrtc1, k1024, 0, 0, {kA}), Crtc(kCrtc2, k1024at75, 0, 0, {kB})}),
                     "A"});
  }
  {
    // A mirror without the mode keeps its own; the screen still holds it.
    DisplayState s = State({Crtc(kCrtc1, k1920, 0, 0, {kA}), Crtc(kCrtc2, k1920, 0, 0, {kB})},
                           {Output(kA, kCrtc1, {k1920, k1024}), Output(kB, kCrtc2, {k1920})});
    cases.push_back({"MirrorLackingTheMode", s, With(s, 1920, 1080, {Crtc(kCrtc1, k1024, 0, 0, {kA})}), "A"});
  }
  {
    // Two outputs on one CRTC: only a mode both offer will do.
    DisplayState s = State({Crtc(kCrtc1, k1280, 0, 0, {kA, kB})},
                           {Output(kA, kCrtc1, {k1280, k1024at75, k1024}), Output(kB, kCrtc1, {k1280, k1024})});
    cases.push_back({"SharedCrtcTakesACommonMode", s, With(s, 1024, 768, {Crtc(kCrtc1, k1024, 0, 0, {kA, kB})}), "A"});
    DisplayState t = State({Crtc(kCrtc1, k1280, 0, 0, {kA, kB})},
                           {Output(kA, kCrtc1, {k1280, k1024at75}), Output(kB, kCrtc1, {k1280, k1024})});
    // Both outputs offer 1024 × 768, but at different rates and so as different modes, and one
    // CRTC shows one mode.
    cases.push_back({"SharedCrtcWithoutACommonMode", t, std::nullopt, "A"});
  }
  {
    // Turned sideways, a 768 × 1024 mode shows 1024 × 768.
    DisplayState s = State({Crtc(kCrtc1, k1280, 0, 0, {kA}, shell::kRotate90)},
                           {Output(kA, kCrtc1, {k1280, k1024, k768x1024})});
    // k1024 is offered too, but at this rotation it would cover 768 × 1024. The size is compared
    // after turning.
    cases.push_back({"Rotated", s, With(s, 1024, 768, {Crtc(kCrtc1, k768x1024, 0, 0, {kA}, shell::kRotate90)}),
                     "A"});
  }
  {
    // Panning over a larger area ends: the window must be wholly in view.
    DisplayState s = State({Crtc(kCrtc1, k1280, 0, 0, {kA})}, {Output(kA, kCrtc1, {k1280, k1024})});
    // State made the screen 1280 × 1024 to hold the CRTC. The panning area is larger, so the
    // screen is widened by hand to contain it. In the expected layout the CRTC comes from Crtc,
    // which has no panning.
    s.layout.crtcs[0].panning = PanOver(1920, 1080);
    s.layout.width = 1920;
    s.layout.height = 1080;
    cases.push_back({"PanningEnds", s, With(s, 1024, 768, {Crtc(kCrtc1, k1024, 0, 0, {kA})}), "A"});
  }
  {
    // Three outputs: the target, its mirror, and one beside them.
    DisplayState s = State(
        {Crtc(kCrtc1, k1920, 0, 0, {kA}), Crtc(kCrtc2, k1920, 0, 0, {kB}), Crtc(kCrtc3, k1280, 1920, 0, {kC})},
        {Output(kA, kCrtc1, {k1920, k1024}), Output(kB, kCrtc2, {k1920, k1024}), Output(kC, kCrtc3, {k1280, k1024})});
    // C offers k1024 as well but does not mirror the target, so it keeps its mode and its place
    // and holds the screen at 3200 × 1024.
    cases.push_back(
        {"ThreeOutputs", s,
         With(s, 3200, 1024, {Crtc(kCrtc1, k1024, 0, 0, {kA}), Crtc(kCrtc2, k1024, 0, 0, {kB})}), "A"});
  }
  {
    // The server's least screen size holds.
    DisplayState s = State({Crtc(kCrtc1, k1280, 0, 0, {kA})}, {Output(kA, kCrtc1, {k1280, k1024})});
    // The CRTC needs 1024 pixels of width, yet the screen may not go below 1280. Just the screen
    // is held back; the mode still switches.
    s.sizes.minWidth = 1280;
    cases.push_back({"LeastScreenSize", s, With(s, 1280, 768, {Crtc(kCrtc1, k1024, 0, 0, {kA})}), "A"});
  }
  return cases;
}

// A server as far as the plan needs one: it takes each request RandR would
// take and refuses the others, as the X server checks them.
class ServerModel {
 public:
  ServerModel(ScreenLayout layout, shell::SizeRange sizes) : layout_(std::move(layout)), sizes_(sizes) {}

  // An empty string, or why the server would refuse the step.
  std::string Take(const Step& step) {
    if (const auto* set = std::get_if<shell::SetCrtc>(&step)) {
      CrtcLayout* crtc = Find(set->to.crtc);
      if (!crtc) return "no such CRTC";
      CrtcLayout to = set->to;
      // Setting a CRTC leaves its panning alone, so a plan that wants panning gone has to send its
      // own step for it.
      to.panning = crtc->panning;
      // Added in 64 bits so that a large position cannot overflow and pass the check. This makes a
      // plan enlarge the screen before it lights a larger CRTC.
      if (to.mode != 0 && (std::int64_t{to.x} + to.width > layout_.width || std::int64_t{to.y} + to.height > layout_.height)) {
        return "a CRTC outside the screen";
      }
      // An output must leave its old CRTC before a new one takes it, which fixes the order when
      // outputs move between CRTCs.
      for (const std::uint32_t output : to.outputs) {
        for (const CrtcLayout& other : layout_.crtcs) {
          if (other.crtc != to.crtc && other.mode != 0 &&
              std::count(other.outputs.begin(), other.outputs.end(), output) > 0) {
            return "an output on two CRTCs";
          }
        }
      }
      // Position, outputs and panning are dropped when a CRTC goes off, so the layout reached
      // equals one built with Off.
      if (to.mode == 0) to = CrtcLayout{to.crtc, 0, 0, 0, shell::kRotate0, 0, 0, {}, {}};
      *crtc = to;
      return "";
    }
    if (const auto* size = std::get_if<shell::SetScreenSize>(&step)) {
      if (size->width < sizes_.minWidth || size->height < sizes_.minHeight || size->width > sizes_.maxWidth ||
          size->height > sizes_.maxHeight) {
        return "a screen size out of range";
      }
      // Shrinking is refused while a lit CRTC or its panning area reaches past the new size. A
      // 1280-wide CRTC must go to 1024 before the screen does.
      for (const CrtcLayout& c : layout_.crtcs) {
        if (c.mode != 0 && (Right(c) > size->width || Bottom(c) > size->height)) return "a screen too small";
      }
      layout_.width = size->width;
      layout_.height = size->height;
      layout_.widthMm = size->widthMm;
      layout_.heightMm = size->heightMm;
      return "";
    }
    if (const auto* primary = std::get_if<shell::SetPrimary>(&step)) {
      layout_.primary = primary->output;
      return "";
    }
    // The other kinds of step have returned by now; std::get would throw if the step held anything
    // else.
    const auto& pan = std::get<shell::SetPanning>(step);
    CrtcLayout* crtc = Find(pan.crtc);
    if (!crtc || crtc->mode == 0) return "panning on no lit CRTC";
    // A panning area must lie within the screen and be at least as large as the CRTC's picture.
    // Turning panning off skips these checks but still needs a lit CRTC.
    if (pan.panning.Enabled() && (pan.panning.left + pan.panning.width > layout_.width ||
                                  pan.panning.top + pan.panning.height > layout_.height ||
                                  pan.panning.width < crtc->width || pan.panning.height < crtc->height)) {
      return "a panning area that does not fit";
    }
    crtc->panning = pan.panning;
    return "";
  }
  const ScreenLayout& layout() const { return layout_; }

 private:
  // Returns a pointer into layout_, or null for an unknown id. It stays valid because the model
  // replaces CRTCs in place and does not add or remove any.
  CrtcLayout* Find(std::uint32_t id) {
    const auto it = std::find_if(layout_.crtcs.begin(), layout_.crtcs.end(), [&](const CrtcLayout& c) { return c.crtc == id; });
    return it == layout_.crtcs.end() ? nullptr : &*it;
  }
  static std::int64_t Right(const CrtcLayout& c) {
    // The farther of the picture's edge and the panning area's edge: a 1280-wide mode panning over
    // 1920 counts as 1920.
    return std::max<std::int64_t>(std::int64_t{c.x} + c.width, c.panning.Enabled() ? c.panning.left + c.panning.width : 0);
  }
  static std::int64_t Bottom(const CrtcLayout& c) {
    return std::max<std::int64_t>(std::int64_t{c.y} + c.height, c.panning.Enabled() ? c.panning.top + c.panning.height : 0);
  }

  ScreenLayout layout_;
  shell::SizeRange sizes_;
};

// Carries the plan from `from` to `to` out on the model: every step taken,
// and the layout reached exactly.
::testing::AssertionResult Reaches(const ScreenLayout& from, const ScreenLayout& to, const shell::SizeRange& sizes) {
  // No value means that no plan exists, which fails here. An empty list is a valid plan, and
  // passes if `from` already equals `to`.
  const std::optional<std::vector<Step>> steps = shell::Steps(from, to, sizes);
  if (!steps) return ::testing::AssertionFailure() << "no plan";
  ServerModel server(from, sizes);
  for (std::size_t i = 0; i < steps->size(); ++i) {
    const std::string refused = server.Take((*steps)[i]);
    if (!refused.empty()) return ::testing::AssertionFailure() << "step " << i << " refused: " << refused;
  }
  // Having every step accepted is not enough: a plan that forgets the primary output would run
  // through without a refusal and be caught here.
  if (server.layout() != to) {
    std::ostringstream reached;
    shell::PrintTo(server.layout(), &reached);
    return ::testing::AssertionFailure() << "reached " << reached.str();
  }
  return ::testing::AssertionSuccess();
}

class SwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchTest, SwitchedLayoutIsTheOneExpected) {
  const SwitchCase& c = GetParam();
  EXPECT_EQ(shell::SwitchedLayout(c.state, 1024, 768), c.switched);
  const std::optional<shell::Target> target = shell::FindTarget(c.state);
  // A missing target is turned into an empty string, to match the "" that the NoLitOutput case
  // expects.
  EXPECT_EQ(target ? target->output : std::string(), c.output);
}

// The switch and the way back, each carried out request by request.
TEST_P(SwitchTest, PlanReachesTheSwitchedLayoutAndBack) {
  const SwitchCase& c = GetParam();
  if (!c.switched) {
    // Expects a plan with no steps, which differs from having no plan at all.
    EXPECT_EQ(shell::Steps(c.state.layout, c.state.layout, c.state.sizes), std::vector<Step>{}) << "nothing to switch";
    return;
  }
  EXPECT_TRUE(Reaches(c.state.layout, *c.switched, c.state.sizes)) << "switching";
  // The way back is planned afresh, not by reversing the steps, and meets other limits: going down
  // the CRTC shrinks first, going up the screen grows first.
  EXPECT_TRUE(Reaches(*c.switched, c.state.layout, c.state.sizes)) << "restoring";
}

// What is saved is what is found: the target's size and name, and the layout.
TEST_P(SwitchTest, FoundIsTheTargetAndTheWholeLayout) {
  const SwitchCase& c = GetParam();
  const std::optional<SavedScreen> found = shell::Found(c.state);
  // A value is required even for NoLitOutput, where there is no target to name.
  ASSERT_TRUE(found);
  EXPECT_EQ(found->output, c.output);
  EXPECT_EQ(found->layout, c.state.layout);
  if (const std::optional<shell::Target> target = shell::FindTarget(c.state)) {
    // Target::crtc is an index into the layout's list, unlike OutputInfo::crtc, which holds an id
    // such as 41.
    const CrtcLayout& crtc = c.state.layout.crtcs[target->crtc];
    EXPECT_EQ(found->size, (shell::ScreenSize{std::int16_t(crtc.width), std::int16_t(crtc.height)}));
  } else {
    // Without a target the size saved is that of the whole screen, 1280 × 1024 in NoLitOutput.
    EXPECT_EQ(found->size, (shell::ScreenSize{std::int16_t(c.state.layout.width), std::int16_t(c.state.layout.height)}));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SwitchTest, ::testing::ValuesIn(SwitchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Giving the display back

DisplayState Monitor() {
  return State({Crtc(kCrtc1, k1280, 0, 0, {kA})}, {Output(kA, kCrtc1, {k1280, k1024})});
}

TEST(RestorePlansTest, TheSavedLayoutFirstThenTheSavedSize) {
  const DisplayState before = Monitor();
  const SavedScreen saved = *shell::Found(before);
  DisplayState switched = before;
  switched.layout = *shell::SwitchedLayout(before, 1024, 768);
  const std::vector<ScreenLayout> plans = shell::RestorePlans(switched, saved);
  // Restoring the layout and switching to the saved size lead to the same result here, so it must
  // be listed once and not twice.
  ASSERT_EQ(plans.size(), 1u) << "the saved size switched to is the saved layout itself";
  EXPECT_EQ(plans[0], before.layout);
}

// What the server no longer has is not asked for; the saved size is, where
// some mode still gives it.
TEST(RestorePlansTest, WhatTheServerNoLongerHasIsLeftForTheSavedSize) {
  const DisplayState before = Monitor();
  const SavedScreen saved = *shell::Found(before);
  constexpr std::uint32_t kNew1280 = 102;  // 1280 × 1024 added again under a new id
  struct Change {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*apply)(DisplayState&);
    std::uint32_t fallbackMode;  // 0: nothing can be done
  };
  const Change changes[] = {
      {"its mode deleted and made anew",
       [](DisplayState& s) {
         // Removes k1280, the second row of kModes. The saved layout then names a mode that is
         // gone, while the saved size can still be had from the new id.
         s.modes.erase(s.modes.begin() + 1);
         s.modes.push_back({kNew1280, 1280, 1024, 60.0});
         s.outputs[0].modes = {kNew1280, k1024};
       },
       kNew1280},
      {"its mode taken off the output", [](DisplayState& s) { s.outputs[0].modes = {k1024}; }, 0},
      {"its CRTC gone",
       [](DisplayState& s) {
         // The id changes in the layout and in the output together, so the state stays consistent.
         // The saved layout still names CRTC 41, which no longer exists.
         s.layout.crtcs[0].crtc = kCrtc2;
         s.outputs[0].crtc = kCrtc2;
       },
       k1280},
  };
  for (const Change& change : changes) {
    DisplayState now = before;
    // The change is applied to the switched state, because that is what the server reports when
    // the display is to be given back.
    now.layout = *shell::SwitchedLayout(before, 1024, 768);
    change.apply(now);
    const std::vector<ScreenLayout> plans = shell::RestorePlans(now, saved);
    // The mode still exists on the server, but the output does not offer it and has no other of
    // 1280 × 1024, so neither the layout nor the size can be restored.
    if (change.fallbackMode == 0) {
      EXPECT_TRUE(plans.empty()) << change.what;
      continue;
    }
    ASSERT_EQ(plans.size(), 1u) << change.what;
    EXPECT_EQ(plans[0].crtcs[0].mode, change.fallbackMode) << change.what;
    EXPECT_EQ(plans[0].width, 1280u) << change.what;
    EXPECT_TRUE(Reaches(now.layout, plans[0], now.sizes)) << change.what;
  }
}

TEST(RestorePlansTest, WithoutALayoutOnlyTheSize) {
  const DisplayState before = Monitor();
  SavedScreen saved = *shell::Found(before);
  saved.layout.reset();
  DisplayState now = before;
  now.layout = *shell::SwitchedLayout(before, 1024, 768);
  // The size alone leads back to the original layout. The millimetres agree as well under the
  // scaling used in With: 1280 × 271 / 1024 = 338.75, which rounds to 339.
  EXPECT_EQ(shell::RestorePlans(now, saved), std::vector<ScreenLayout>{before.layout});
  saved.size = {1600, 1200};  // a size no output offers
  EXPECT_TRUE(shell::RestorePlans(now, saved).empty());
}

// A changed layout, whatever happened in between, comes back whole: the
// saved one is tried first.
TEST(RestorePlansTest, ChangesMadeMeanwhileAreUndone) {
  DisplayState before = State({Crtc(kCrtc1, k1920, 0, 0, {kA}), Crtc(kCrtc2, k1280, 1920, 0, {kB})},
                              {Output(kA, kCrtc1, {k1920, k1024}), Output(kB, kCrtc2, {k1280, k1024})}, kA);
  const SavedScreen saved = *shell::Found(before);
  DisplayState now = before;
  // Three things differ from the saved layout: A has a smaller mode, B is off and, with the next
  // line, no output is primary.
  now.layout = With(before, 1024, 768, {Crtc(kCrtc1, k1024, 0, 0, {kA}), Off(kCrtc2)});
  now.layout.primary = 0;
  const std::vector<ScreenLayout> plans = shell::RestorePlans(now, saved);
  // Further plans may follow as fallbacks, so the test fixes the first one and not the number.
  ASSERT_FALSE(plans.empty());
  EXPECT_EQ(plans[0], before.layout);
  EXPECT_TRUE(Reaches(now.layout, plans[0], now.sizes));
}

// ---------------------------------------------------------------------------
// The requests

std::string Describe(const std::vector<Step>& steps) {
  // Every step ends in "; ", the last one too, so the expected strings end that way and an empty
  // plan gives an empty string.
  std::string out;
  for (const Step& step : steps) {
    if (const auto* s = std::get_if<shell::SetCrtc>(&step)) {
      out += "crtc " + std::to_string(s->to.crtc) + (s->to.mode ? " mode " + std::to_string(s->to.mode) : " off");
    } else if (const auto* z = std::get_if<shell::SetScreenSize>(&step)) {
      out += "screen " + std::to_string(z->width) + "x" + std::to_string(z->height);
    } else if (const auto* p = std::get_if<shell::SetPrimary>(&step)) {
      out += "primary " + std::to_string(p->output);
    } else {
      const auto& n = std::get<shell::SetPanning>(step);
      out += "panning " + std::to_string(n.crtc) + (n.panning.Enabled() ? " on" : " off");
    }
    out += "; ";
  }
  return out;
}

TEST(StepsTest, InTheOrderTheServerTakesThem) {
  const DisplayState mon = Monitor();
  const ScreenLayout small = *shell::SwitchedLayout(mon, 1024, 768);
  DisplayState panned = mon;
  // The CRTC shows 1280 × 1024 of a 1920 × 1080 area, and the screen is set to the area's size to
  // contain it.
  panned.layout.crtcs[0].panning = PanOver(1920, 1080);
  panned.layout.width = 1920;
  panned.layout.height = 1080;
  const ScreenLayout pannedSmall = *shell::SwitchedLayout(panned, 1024, 768);
  DisplayState moved = State({Crtc(kCrtc1, k1280, 0, 0, {kA}), Off(kCrtc2)},
                             {Output(kA, kCrtc1, {k1280, k1024}), Output(kB, 0, {k1280})});
  ScreenLayout movedNext = moved.layout;
  // Output A moves from CRTC 41 to CRTC 42 in the same mode. The screen keeps its size, so no
  // screen step is expected.
  movedNext.crtcs = {Off(kCrtc1), Crtc(kCrtc2, k1280, 0, 0, {kA})};
  movedNext.primary = kA;
  struct Row {
    const char* name;
    ScreenLayout from;
    ScreenLayout to;
    shell::SizeRange sizes;
    const char* steps;
  };
  // The strings use raw ids: CRTCs 41 and 42, modes 2 (1280 × 1024) and 3 (1024 × 768), output 63
  // for A. The orders follow from what ServerModel refuses: a CRTC outside the screen, a screen
  // smaller than a CRTC or its panning area, and an output on two CRTCs.
  const Row rows[] = {
      {"nothing to do", mon.layout, mon.layout, mon.sizes, ""},
      {"down: the CRTC, then the screen", mon.layout, small, mon.sizes, "crtc 41 mode 3; screen 1024x768; "},
      {"up: the screen, then the CRTC", small, mon.layout, mon.sizes, "screen 1280x1024; crtc 41 mode 2; "},
      {"panning ended first", panned.layout, pannedSmall, panned.sizes,
       "panning 41 off; crtc 41 mode 3; screen 1024x768; "},
      {"panning set last", pannedSmall, panned.layout, panned.sizes,
       "screen 1920x1080; crtc 41 mode 2; panning 41 on; "},
      {"an output changing CRTC leaves the old one first", moved.layout, movedNext, moved.sizes,
       "crtc 41 off; crtc 42 mode 2; primary 63; "},
  };
  for (const Row& row : rows) {
    const std::optional<std::vector<Step>> steps = shell::Steps(row.from, row.to, row.sizes);
    ASSERT_TRUE(steps) << row.name;
    EXPECT_EQ(Describe(*steps), row.steps) << row.name;
    // The text fixes the order of the steps; the model then shows that this order is accepted and
    // ends in the right layout.
    EXPECT_TRUE(Reaches(row.from, row.to, row.sizes)) << row.name;
  }
}

// A CRTC too large for the screen it must pass through is turned off first.
TEST(StepsTest, ACrtcThatWouldNotFitMeanwhileGoesOffFirst) {
  DisplayState s = State({Crtc(kCrtc1, k1920, 0, 0, {kA}), Crtc(kCrtc2, k1280, 1920, 0, {kB})},
                         {Output(kA, kCrtc1, {k1920, k1024}), Output(kB, kCrtc2, {k1280, k1024})});
  // 3200 is just what the wide layout needs, 1920 + 1280, so a plan cannot pass through a wider
  // screen to make room.
  s.sizes.maxWidth = 3200;
  // Both CRTCs shrink and B also moves, from 1920 to 1024, so the new screen is 1024 + 1024 = 2048
  // wide.
  ScreenLayout next = With(s, 2048, 768, {Crtc(kCrtc1, k1024, 0, 0, {kA}), Crtc(kCrtc2, k1024, 1024, 0, {kB})});
  EXPECT_TRUE(Reaches(s.layout, next, s.sizes));
  EXPECT_TRUE(Reaches(next, s.layout, s.sizes));
}

TEST(StepsTest, ALayoutNamingAnUnknownCrtcHasNoPlan) {
  const DisplayState mon = Monitor();
  ScreenLayout other = mon.layout;
  other.crtcs[0].crtc = kCrtc3;
  // The result must be no value at all. An empty plan would claim that the layout is already in
  // place.
  EXPECT_FALSE(shell::Steps(mon.layout, other, mon.sizes));
}

}  // namespace
