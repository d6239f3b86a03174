#pragma once
// The display switch: while the laboratory runs, the X11 screen is set to the
// size the window was laid out for. Where there is no X11 display (Wayland,
// offscreen) or no such mode, nothing changes.

#include <cstdint>
#include <optional>

namespace shell {

struct ScreenSize {
  std::int16_t width = 0;
  std::int16_t height = 0;
};

// The screen's size as the X server reports it now, if there is an X11 display.
std::optional<ScreenSize> CurrentScreenSize();

// Switches the primary output (else the first connected one with a CRTC) to a
// mode of the given size, resizing the screen to match. A refused request is
// ignored; the result is not reported.
void SetScreenResolution(std::int16_t width, std::int16_t height);

}  // namespace shell
