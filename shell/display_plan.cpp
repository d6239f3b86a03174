/*
 * Works out display changes purely on snapshots of the X server's state, without sending anything
 * itself. FindTarget picks the output to act on, and SwitchedLayout uses it and ChooseMode to
 * build the complete layout wanted for a new size. RestorePlans lists the layouts that would bring
 * a saved screen back, best first. Steps then turns the difference between two layouts into
 * requests whose order matters: the screen has to contain every lit CRTC after each of them. Mode
 * 0 stands for a CRTC that is off throughout.
 */
#include "shell/display_plan.h"

#include <algorithm>
#include <cmath>

namespace shell {
namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kFallbackDpi = 96.0;

// Tests bits instead of comparing values, so other bits set in the rotation do not matter.
bool IsSideways(std::uint16_t rotation) { return (rotation & (kRotate90 | kRotate270)) != 0; }

// The pointer leads into `state` and is valid only while its list of modes is unchanged; null if
// the id is unknown.
const ModeInfo* FindMode(const DisplayState& state, std::uint32_t id) {
  const auto it = std::find_if(state.modes.begin(), state.modes.end(), [id](const ModeInfo& m) { return m.id == id; });
  return it == state.modes.end() ? nullptr : &*it;
}

const OutputInfo* FindOutput(const DisplayState& state, std::uint32_t id) {
  const auto it =
      std::find_if(state.outputs.begin(), state.outputs.end(), [id](const OutputInfo& o) { return o.id == id; });
  return it == state.outputs.end() ? nullptr : &*it;
}

bool Offers(const OutputInfo& output, std::uint32_t mode) {
  return std::find(output.modes.begin(), output.modes.end(), mode) != output.modes.end();
}

std::optional<ScreenSize> ToScreenSize(std::uint32_t width, std::uint32_t height) {
  // Larger values would not survive the cast: 40000 would become -25536.
  constexpr std::uint32_t kMax = std::numeric_limits<std::int16_t>::max();
  if (width == 0 || height == 0 || width > kMax || height > kMax) return std::nullopt;
  return ScreenSize{static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
}

// The target holds an index into this state's CRTC list, not the server's CRTC id, so it must not
// be used with another state. An output whose CRTC is off gives no target.
std::optional<Target> TakeOutput(const DisplayState& state, const OutputInfo& output) {
  if (!output.connected || output.crtc == 0) return std::nullopt;
  const std::vector<CrtcLayout>& crtcs = state.layout.crtcs;
  for (std::size_t i = 0; i < crtcs.size(); ++i) {
    if (crtcs[i].crtc == output.crtc && crtcs[i].mode != 0) return Target{output.name, i};
  }
  return std::nullopt;
}

// Millimetres for a new number of pixels at the same DPI.
std::uint32_t ScaledMm(std::uint32_t mm, std::uint32_t pixels, std::uint32_t newPixels) {
  if (newPixels == pixels) return mm;
  // With 508 mm for 1920 pixels, 1280 pixels get 338.67, rounded to 339 mm. If the old size is
  // unknown, 96 DPI is assumed, which makes 1920 pixels 508 mm.
  const double perPixel = mm > 0 && pixels > 0 ? double(mm) / pixels : kMmPerInch / kFallbackDpi;
  // The server refuses a size of 0 mm.
  return static_cast<std::uint32_t>(std::max(1L, std::lround(newPixels * perPixel)));
}

bool ShowsTheSameArea(const CrtcLayout& a, const CrtcLayout& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The same request to the server, panning aside.
bool SameConfig(const CrtcLayout& a, const CrtcLayout& b) {
  return a.crtc == b.crtc && a.mode == b.mode && a.x == b.x && a.y == b.y && a.rotation == b.rotation &&
         a.width == b.width && a.height == b.height && a.outputs == b.outputs;
}

// How far right and down a lit CRTC reaches on the screen, panning included.
std::int64_t RightEdge(const CrtcLayout& crtc) {
  // Summed in 64 bits so that position plus width cannot wrap. A CRTC at x 1920 showing 1280
  // pixels ends at 3200; with a panning area 2560 wide from the same x it reaches 4480.
  std::int64_t edge = std::int64_t{crtc.x} + crtc.width;
  if (crtc.panning.Enabled()) edge = std::max<std::int64_t>(edge, std::int64_t{crtc.panning.left} + crtc.panning.width);
  return edge;
}
std::int64_t BottomEdge(const CrtcLayout& crtc) {
  std::int64_t edge = std::int64_t{crtc.y} + crtc.height;
  if (crtc.panning.Enabled()) edge = std::max<std::int64_t>(edge, std::int64_t{crtc.panning.top} + crtc.panning.height);
  return edge;
}

bool Fits(const CrtcLayout& crtc, std::uint32_t width, std::uint32_t height) {
  return crtc.mode == 0 || (RightEdge(crtc) <= width && BottomEdge(crtc) <= height);
}

// Whether the server still has every CRTC, output and mode `layout` names,
// each mode on the outputs that show it.
bool StillPossible(const DisplayState& now, const ScreenLayout& layout) {
  if (layout.primary != 0 && !FindOutput(now, layout.primary)) return false;
  for (const CrtcLayout& crtc : layout.crtcs) {
    const bool known = std::any_of(now.layout.crtcs.begin(), now.layout.crtcs.end(),
                                   [&](const CrtcLayout& c) { return c.crtc == crtc.crtc; });
    if (!known) return false;
    // A CRTC that is to be off only has to exist; its outputs and mode need no check.
    if (crtc.mode == 0) continue;
    if (!FindMode(now, crtc.mode)) return false;
    for (const std::uint32_t id : crtc.outputs) {
      const OutputInfo* output = FindOutput(now, id);
      if (!output || !Offers(*output, crtc.mode)) return false;
    }
  }
  return true;
}

}  // namespace

// A primary output that is disconnected or dark does not end the search: the first usable output
// in the server's order is taken instead.
std::optional<Target> FindTarget(const DisplayState& state) {
  if (state.layout.primary != 0) {
    if (const OutputInfo* primary = FindOutput(state, state.layout.primary)) {
      if (auto target = TakeOutput(state, *primary)) return target;
    }
  }
  for (const OutputInfo& output : state.outputs) {
    if (auto target = TakeOutput(state, output)) return target;
  }
  return std::nullopt;
}

// The size comes from the CRTC's shown area, so rotation is already accounted for. Without a
// target the whole screen's size is used and the output name stays empty; the layout is saved in
// both cases.
std::optional<SavedScreen> Found(const DisplayState& state) {
  const std::optional<Target> target = FindTarget(state);
  const std::optional<ScreenSize> size =
      target ? ToScreenSize(state.layout.crtcs[target->crtc].width, state.layout.crtcs[target->crtc].height)
             : ToScreenSize(state.layout.width, state.layout.height);
  if (!size) return std::nullopt;
  return SavedScreen{*size, target ? target->output : std::string(), state.layout};
}

// Returns 0 if no mode fits. One CRTC drives all its outputs with one mode, so candidates come
// from the first output's list and must be offered by all the others; "preferred" is also judged
// by that first list.
std::uint32_t ChooseMode(const DisplayState& state, const CrtcLayout& crtc, std::uint32_t width,
                         std::uint32_t height) {
  std::vector<const OutputInfo*> outputs;
  for (const std::uint32_t id : crtc.outputs) {
    const OutputInfo* output = FindOutput(state, id);
    if (!output) return 0;
    outputs.push_back(output);
  }
  if (outputs.empty()) return 0;
  const OutputInfo& first = *outputs.front();
  const bool sideways = IsSideways(crtc.rotation);
  const ModeInfo* current = FindMode(state, crtc.mode);
  const double currentRate = current ? current->rate : 0;
  std::uint32_t best = 0;
  bool bestPreferred = false;
  double bestDistance = 0;
  double bestRate = 0;
  for (std::size_t i = 0; i < first.modes.size(); ++i) {
    const std::uint32_t id = first.modes[i];
    const ModeInfo* mode = FindMode(state, id);
    if (!mode || !std::all_of(outputs.begin() + 1, outputs.end(), [id](const OutputInfo* o) { return Offers(*o, id); })) {
      continue;
    }
    // On a sideways CRTC a request for 1080x1920 is met by a 1920x1080 mode.
    const std::uint32_t shownWidth = sideways ? mode->height : mode->width;
    const std::uint32_t shownHeight = sideways ? mode->width : mode->height;
    if (shownWidth != width || shownHeight != height) continue;
    // The mode in use wins at once, even over a preferred one, which spares a needless mode
    // change.
    if (id == crtc.mode) return id;
    const bool preferred = i < first.preferred;
    const double distance = std::abs(mode->rate - currentRate);
    // Preferred beats not preferred; among equals the nearest rate wins, then the higher one. From
    // 60 Hz, 50 beats 75 (10 against 15 away), and 61 beats 59.
    const bool better = best == 0 || (preferred && !bestPreferred) ||
                        (preferred == bestPreferred &&
                         (distance < bestDistance || (distance == bestDistance && mode->rate > bestRate)));
    if (better) {
      best = id;
      bestPreferred = preferred;
      bestDistance = distance;
      bestRate = mode->rate;
    }
  }
  return best;
}

std::optional<ScreenLayout> SwitchedLayout(const DisplayState& state, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  const std::optional<Target> target = FindTarget(state);
  if (!target) return std::nullopt;
  const ScreenLayout& now = state.layout;
  const CrtcLayout& old = now.crtcs[target->crtc];
  const std::uint32_t mode = ChooseMode(state, old, width, height);
  if (mode == 0) return std::nullopt;
  // Returning the layout unchanged counts as success, and Steps makes no requests from it.
  if (mode == old.mode) return now;
  ScreenLayout next = now;
  for (std::size_t i = 0; i < next.crtcs.size(); ++i) {
    CrtcLayout& crtc = next.crtcs[i];
    // `old` refers to the original layout, not to the copy being edited, so the comparison still
    // holds after the target itself has changed.
    if (crtc.mode == 0 || !ShowsTheSameArea(crtc, old)) continue;
    const std::uint32_t chosen = i == target->crtc ? mode : ChooseMode(state, crtc, width, height);
    // A mirror without a suitable mode keeps its old one and no longer shows the same area.
    if (chosen == 0) continue;
    crtc.mode = chosen;
    crtc.width = width;
    crtc.height = height;
    crtc.panning = {};
  }

  // The screen shrinks or grows to the farthest edges of the lit CRTCs, none of which is moved. If
  // 1920x1080 at the origin becomes 1280x720 beside a 1280x1024 CRTC at x 1920, the screen becomes
  // 3200x1024.
  std::int64_t screenWidth = state.sizes.minWidth;
  std::int64_t screenHeight = state.sizes.minHeight;
  for (const CrtcLayout& crtc : next.crtcs) {
    if (crtc.mode == 0) continue;
    screenWidth = std::max(screenWidth, RightEdge(crtc));
    screenHeight = std::max(screenHeight, BottomEdge(crtc));
  }
  next.width = static_cast<std::uint32_t>(screenWidth);
  next.height = static_cast<std::uint32_t>(screenHeight);
  next.widthMm = ScaledMm(now.widthMm, now.width, next.width);
  next.heightMm = ScaledMm(now.heightMm, now.height, next.height);
  return next;
}

// The caller tries the plans in order until one succeeds. The exact layout comes first, the switch
// by size second and only if it differs; the list is empty if neither is possible.
std::vector<ScreenLayout> RestorePlans(const DisplayState& now, const SavedScreen& saved) {
  std::vector<ScreenLayout> plans;
  if (saved.layout && StillPossible(now, *saved.layout)) plans.push_back(*saved.layout);
  // Checked before the casts, which would turn a negative size into a huge unsigned one.
  if (saved.size.width > 0 && saved.size.height > 0) {
    std::optional<ScreenLayout> switched = SwitchedLayout(now, static_cast<std::uint32_t>(saved.size.width),
                                                          static_cast<std::uint32_t>(saved.size.height));
    if (switched && (plans.empty() || plans.front() != *switched)) plans.push_back(std::move(*switched));
  }
  return plans;
}

// An empty list means nothing needs doing; nullopt means `next` names a CRTC that `now` lacks.
// `crtcs` runs parallel to `next.crtcs` and is updated with each request, so later passes compare
// against the state reached by then.
std::optional<std::vector<Step>> Steps(const ScreenLayout& now, const ScreenLayout& next, const SizeRange& sizes) {
  std::vector<Step> steps;
  if (now == next) return steps;
  std::vector<CrtcLayout> crtcs;  // as they are at each step
  for (const CrtcLayout& to : next.crtcs) {
    const auto from = std::find_if(now.crtcs.begin(), now.crtcs.end(),
                                   [&](const CrtcLayout& crtc) { return crtc.crtc == to.crtc; });
    if (from == now.crtcs.end()) return std::nullopt;
    crtcs.push_back(*from);
  }
  SetScreenSize screen{now.width, now.height, now.widthMm, now.heightMm};
  const auto resize = [&](const SetScreenSize& to) {
    if (to.width == screen.width && to.height == screen.height && to.widthMm == screen.widthMm &&
        to.heightMm == screen.heightMm) {
      return;
    }
    steps.emplace_back(to);
    screen = to;
  };

  // A panning that changes is ended first: the server checks it against the
  // CRTC's mode and the screen's size at every request, and it is set anew
  // once both are final.
  for (std::size_t i = 0; i < crtcs.size(); ++i) {
    if (crtcs[i].panning.Enabled() && crtcs[i].panning != next.crtcs[i].panning) {
      steps.emplace_back(SetPanning{crtcs[i].crtc, {}});
      crtcs[i].panning = {};
    }
  }
  // The screen must hold every lit CRTC at every moment: it grows first as
  // far as either layout needs and the server allows, then the CRTCs change,
  // then it takes its final size. A CRTC that would not fit meanwhile, goes
  // off or changes outputs (an output is on one CRTC at a time) is turned off
  // first.
  const std::uint32_t midWidth = std::min(std::max(now.width, next.width), sizes.maxWidth);
  const std::uint32_t midHeight = std::min(std::max(now.height, next.height), sizes.maxHeight);
  for (std::size_t i = 0; i < crtcs.size(); ++i) {
    const CrtcLayout& to = next.crtcs[i];
    CrtcLayout& crtc = crtcs[i];
    if (SameConfig(crtc, to) || crtc.mode == 0) continue;
    // If two CRTCs swap outputs, both go dark in this pass before either is lit again, so no
    // output is requested on two CRTCs. Recording `off` makes the later pass see them as changed.
    if (to.mode == 0 || crtc.outputs != to.outputs || !Fits(crtc, midWidth, midHeight)) {
      CrtcLayout off;
      off.crtc = crtc.crtc;
      steps.emplace_back(SetCrtc{off});
      crtc = off;
    }
  }
  // Each dimension takes the larger of the two layouts: from 1920x1080 to 1600x1200 the screen
  // passes through 1920x1200, limits permitting.
  resize({midWidth, midHeight, ScaledMm(now.widthMm, now.width, midWidth),
          ScaledMm(now.heightMm, now.height, midHeight)});
  for (std::size_t i = 0; i < crtcs.size(); ++i) {
    const CrtcLayout& to = next.crtcs[i];
    if (SameConfig(crtcs[i], to) || to.mode == 0) continue;
    CrtcLayout request = to;
    // Keeps the panning really in force, not the wanted one; otherwise the last loop would see no
    // difference and never set it.
    request.panning = crtcs[i].panning;
    steps.emplace_back(SetCrtc{request});
    crtcs[i] = request;
  }
  // Can be needed even if the pixels already match: the step above used scaled millimetres, and a
  // saved layout brings its own.
  resize({next.width, next.height, next.widthMm, next.heightMm});
  if (next.primary != now.primary) steps.emplace_back(SetPrimary{next.primary});
  for (std::size_t i = 0; i < crtcs.size(); ++i) {
    const CrtcLayout& to = next.crtcs[i];
    if (to.mode != 0 && to.panning != crtcs[i].panning) steps.emplace_back(SetPanning{to.crtc, to.panning});
  }
  return steps;
}

}  // namespace shell
