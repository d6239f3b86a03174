#pragma once
// The display switch carried out: reads the X server's layout, asks
// display_plan.h what to do and sends the requests. Where there is no X11
// display (Wayland, offscreen, no DISPLAY) or no such mode, nothing changes.
//
// Each call opens its own connection to the X server, apart from Qt's. Once a
// QGuiApplication exists, its platform decides: anything but xcb means there
// is no X11 display, and xcb means Qt's display. Before that (and in the
// display watchdog) DISPLAY names it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/display_plan.h"

namespace shell {

// The name of the X11 display the switch acts on (see above), if any.
std::optional<std::string> X11DisplayName();

// The size the X server reports now for the output the switch acts on (the
// primary one, else the first connected one with a CRTC); without such an
// output, the size of the whole X screen. Read from the server, never from a
// cache, so it is right straight after a switch. nullopt without X11.
std::optional<ScreenSize> CurrentScreenSize();

// The display as it is now, read in one piece. nullopt without X11.
std::optional<SavedScreen> SaveScreen();

// Switches that output to a mode of exactly the given size, resizing the X
// screen to match and keeping its DPI. Among several modes of the size the
// output's preferred one wins, else the refresh rate nearest the current one;
// an output already showing the size is left alone. Outputs that mirror it
// (showing the same area of the screen) are switched with it where they have
// such a mode; the others stay as they are. A refused request is ignored
// (the screen is put back as it was); the result is not reported.
void SetScreenResolution(std::int16_t width, std::int16_t height);

// SaveScreen and then SetScreenResolution, in one piece under one server
// grab, so that nothing changes in between. `found` gets the display as it
// was found before anything is switched (to arm the watchdog with). Returns
// the same; nullopt without X11. `reached`, if given, gets the size that
// output shows afterwards (the size found, where nothing was switched).
std::optional<SavedScreen> SaveAndSwitch(std::int16_t width, std::int16_t height,
                                         const std::function<void(const SavedScreen&)>& found,
                                         ScreenSize* reached = nullptr);

// Puts the saved layout back exactly: the same modes, not just the same
// sizes, positions, rotations, outputs, primary and screen size. Whatever
// was changed in between is undone. Should the server refuse that (a saved
// mode deleted meanwhile, say), the saved size is switched to as above.
void RestoreScreen(const SavedScreen& saved);

}  // namespace shell
