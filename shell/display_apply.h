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

// Reads the display as it is now, in one piece, and hands it to `found`
// (to arm the watchdog with) before anything is switched; then switches the
// output the switch acts on (the primary one, else the first connected one
// with a CRTC) to a mode of exactly the given size, resizing the X screen to
// match and keeping its DPI; all under one server grab, so that nothing
// changes in between. Among several modes of the size the output's
// preferred one wins, else the refresh rate nearest the current one; an
// output already showing the size is left alone, and a size of 0 × 0
// switches nothing. Outputs that mirror it (showing the same area of the
// screen) are switched with it where they have such a mode; the others stay
// as they are. A refused request is ignored (the screen is put back as it
// was). Returns what was found: the saved size is that output's, without
// such an output the whole X screen's; nullopt without X11. `reached`, if
// given, gets the size that output shows afterwards, read from the server
// (the size found, where nothing was switched).
std::optional<SavedScreen> SaveAndSwitch(std::int16_t width, std::int16_t height,
                                         const std::function<void(const SavedScreen&)>& found,
                                         ScreenSize* reached = nullptr);

// Puts the saved layout back exactly: the same modes, not just the same
// sizes, positions, rotations, outputs, primary and screen size. Whatever
// was changed in between is undone. Should the server refuse that (a saved
// mode deleted meanwhile, say), the saved size is switched to as above.
void RestoreScreen(const SavedScreen& saved);

}  // namespace shell
