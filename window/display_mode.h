#pragma once
// The display switch: while the laboratory runs, the X11 screen is set to the
// size the window was laid out for. Where there is no X11 display (Wayland,
// offscreen, no DISPLAY) or no such mode, nothing changes.
//
// Each call opens its own connection to the X server, apart from Qt's. Once a
// QGuiApplication exists, its platform decides: anything but xcb means there
// is no X11 display, and xcb means Qt's display. Before that (and in the
// display watchdog) DISPLAY names it.

#include <cstdint>
#include <optional>
#include <string>

namespace shell {

struct ScreenSize {
  std::int16_t width = 0;
  std::int16_t height = 0;

  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// The name of the X11 display the switch acts on (see above), if any.
std::optional<std::string> X11DisplayName();

// The size the X server reports now for the output the switch acts on (the
// primary one, else the first connected one with a CRTC); without such an
// output, the size of the whole X screen. Read from the server, never from a
// cache, so it is right straight after a switch. nullopt without X11.
std::optional<ScreenSize> CurrentScreenSize();

// Switches that output to a mode of exactly the given size, resizing the X
// screen to match and keeping its DPI. Among several modes of the size the
// output's preferred one wins, else the refresh rate nearest the current one;
// an output already showing the size is left alone. A refused request is
// ignored (the screen is put back as it was); the result is not reported.
void SetScreenResolution(std::int16_t width, std::int16_t height);

}  // namespace shell
