#pragma once
// What the display tests read and switch, through the switch's one way in:
// SaveAndSwitch to no size at all only reads the display.

#include <cstdint>
#include <optional>

#include "shell/display_apply.h"

namespace e2e {

// The display as it is now, read in one piece. nullopt without X11.
inline std::optional<shell::SavedScreen> SaveScreen() {
  return shell::SaveAndSwitch(0, 0, [](const shell::SavedScreen&) {});
}

// The size the switch's output shows now, read from the server.
inline std::optional<shell::ScreenSize> CurrentScreenSize() {
  const std::optional<shell::SavedScreen> saved = SaveScreen();
  if (!saved) return std::nullopt;
  return saved->size;
}

inline void SetScreenResolution(std::int16_t width, std::int16_t height) {
  shell::SaveAndSwitch(width, height, [](const shell::SavedScreen&) {});
}

}  // namespace e2e
