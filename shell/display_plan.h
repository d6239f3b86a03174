#pragma once
// The display switch as data: the layout as the server reports it, the
// layout the laboratory wants, and the requests that lead from one to the
// other. Nothing here talks to a server, so every layout can be tried in a
// table; display_apply.cpp reads the values and carries the requests out.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace shell {

struct ScreenSize {
  std::int16_t width = 0;
  std::int16_t height = 0;

  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// A CRTC's panning: the area of the screen it pans over as the pointer
// moves, the area the pointer is tracked in and the borders. All zero: none.
struct Panning {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t trackLeft = 0;
  std::uint32_t trackTop = 0;
  std::uint32_t trackWidth = 0;
  std::uint32_t trackHeight = 0;
  std::int32_t borderLeft = 0;
  std::int32_t borderTop = 0;
  std::int32_t borderRight = 0;
  std::int32_t borderBottom = 0;

  bool Enabled() const { return width != 0 && height != 0; }
  friend bool operator==(const Panning&, const Panning&) = default;
};

// RandR's rotations and reflections (RR_Rotate_0 …), as the server has them.
constexpr std::uint16_t kRotate0 = 1;
constexpr std::uint16_t kRotate90 = 2;
constexpr std::uint16_t kRotate270 = 8;

// One CRTC as the server has it: the mode it shows (0: none, the CRTC is
// off), where, turned how, how large that comes out, on which outputs, and
// its panning. Ids are the server's own (XIDs), valid for the life of the
// server.
struct CrtcLayout {
  std::uint32_t crtc = 0;
  std::uint32_t mode = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint16_t rotation = kRotate0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> outputs;
  Panning panning;

  friend bool operator==(const CrtcLayout&, const CrtcLayout&) = default;
};

// The RandR configuration of the whole X screen, exactly as it can be put
// back: its size in pixels and millimetres, the primary output and every CRTC.
struct ScreenLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t widthMm = 0;
  std::uint32_t heightMm = 0;
  std::uint32_t primary = 0;  // an output; 0: none
  std::vector<CrtcLayout> crtcs;

  friend bool operator==(const ScreenLayout&, const ScreenLayout&) = default;
};

// What the server offers besides the layout: chosen from, never put back.
struct ModeInfo {
  std::uint32_t id = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double rate = 0;  // Hz
};

struct OutputInfo {
  std::uint32_t id = 0;
  std::string name;  // RandR's, which is also the name Qt gives its screen
  bool connected = false;
  std::uint32_t crtc = 0;  // 0: none
  std::vector<std::uint32_t> modes;
  std::size_t preferred = 0;  // the first `preferred` modes are preferred
};

struct SizeRange {
  std::uint32_t minWidth = 0;
  std::uint32_t minHeight = 0;
  std::uint32_t maxWidth = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t maxHeight = std::numeric_limits<std::uint32_t>::max();
};

// Everything one read of the server tells, in one piece.
struct DisplayState {
  ScreenLayout layout;
  std::vector<OutputInfo> outputs;  // in the server's order
  std::vector<ModeInfo> modes;
  SizeRange sizes;
};

// The display as the switch found it, to give it back.
struct SavedScreen {
  // The size of the output the switch acts on, else of the whole X screen.
  ScreenSize size;
  // The RandR name of the output the switch acts on; empty if there is none.
  std::string output;
  // The exact configuration; nullopt without RandR 1.3.
  std::optional<ScreenLayout> layout;

  friend bool operator==(const SavedScreen&, const SavedScreen&) = default;
};

// The output the switch acts on: the primary one, else the first connected
// one; either with a lit CRTC. `crtc` indexes the layout's CRTCs.
struct Target {
  std::string output;
  std::size_t crtc = 0;
};
std::optional<Target> FindTarget(const DisplayState& state);

// The display as it is, to give back later: the target's size and name
// (without one, the whole screen's size) and the layout. nullopt where that
// size cannot be told in 16 bits.
std::optional<SavedScreen> Found(const DisplayState& state);

// The mode that shows width × height on a CRTC (turned as it is), one that
// all its outputs offer: the CRTC's own mode if it is such, else the first
// output's preferred one, else the refresh rate nearest the current one,
// else the higher rate. 0 if there is none.
std::uint32_t ChooseMode(const DisplayState& state, const CrtcLayout& crtc, std::uint32_t width,
                         std::uint32_t height);

// The layout with the target switched to width × height, and with it every
// output that mirrors it and has such a mode, so that a projector showing
// the monitor's picture shows all of the window. A switched CRTC stops
// panning (it shows exactly its mode); the screen just holds every lit CRTC
// and panning area at the same DPI, within what the server allows. The
// layout as it is where the target shows the size already; nullopt where
// there is no target or it has no mode of the size.
std::optional<ScreenLayout> SwitchedLayout(const DisplayState& state, std::uint32_t width, std::uint32_t height);

// The layouts to try, in order, to give `saved` back: the saved layout
// itself where the server still has all it names, then a switch of the
// target to the saved size (as above). Nothing where nothing can be done.
std::vector<ScreenLayout> RestorePlans(const DisplayState& now, const SavedScreen& saved);

// One request to the server.
struct SetCrtc {
  CrtcLayout to;  // its panning is set apart, with SetPanning
  friend bool operator==(const SetCrtc&, const SetCrtc&) = default;
};
struct SetScreenSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t widthMm = 0;
  std::uint32_t heightMm = 0;
  friend bool operator==(const SetScreenSize&, const SetScreenSize&) = default;
};
struct SetPrimary {
  std::uint32_t output = 0;
  friend bool operator==(const SetPrimary&, const SetPrimary&) = default;
};
struct SetPanning {
  std::uint32_t crtc = 0;
  Panning panning;
  friend bool operator==(const SetPanning&, const SetPanning&) = default;
};
using Step = std::variant<SetCrtc, SetScreenSize, SetPrimary, SetPanning>;

// The requests that take the screen from `now` to `next`, each valid where
// the ones before it succeeded: the screen holds every lit CRTC and panning
// area at every moment, an output is on one CRTC at a time. nullopt where
// `next` names a CRTC that `now` lacks. None where they are the same.
std::optional<std::vector<Step>> Steps(const ScreenLayout& now, const ScreenLayout& next, const SizeRange& sizes);

}  // namespace shell
