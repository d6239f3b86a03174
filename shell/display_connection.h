#pragma once
// Which display the laboratory opens, decided and checked before Qt starts:
// Qt's platform plugins end the program with an abort (and a core file) when
// they cannot reach their display, and name no reason a pupil could act on.

#include <memory>
#include <string>

struct xcb_connection_t;

namespace shell {

struct XcbDisconnect {
  void operator()(xcb_connection_t* connection) const;
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// While it lives, a display that has not answered within `seconds` ends
// the program at once with `line` on stderr and exit status 1: no wait of
// libxcb can be cut short otherwise, and nothing of the display has been
// changed yet. One at a time.
class DisplayDeadline {
 public:
  DisplayDeadline(unsigned seconds, const std::string& line);
  ~DisplayDeadline();
  DisplayDeadline(const DisplayDeadline&) = delete;
  DisplayDeadline& operator=(const DisplayDeadline&) = delete;
};

// What the program says, after "pendulum-lab: ", when no display can be
// reached: this, then why.
inline constexpr char kCannotConnect[] = "не удаётся подключиться ";
// Why, for an X display that cannot be reached or does not answer.
std::string UnreachableX11(const std::string& name);

struct DisplayChoice {
  // The Qt platform plugin to use ("xcb", "wayland", or what the user asked
  // for); empty when no display could be reached.
  std::string qtPlatform;
  // With "xcb": a connection of our own to that X display, and its screen.
  XcbConnection x11;
  int screen = 0;
  // When nothing could be reached: why, in one Russian line for stderr.
  std::string error;
};

// Tries the platforms that QT_QPA_PLATFORM lists, in order; without it, the
// X display that DISPLAY names, then the Wayland compositor of
// WAYLAND_DISPLAY. X11 comes first because there alone the laboratory can
// switch the display, keep to one instance and place its window; a Wayland
// session's Xwayland serves for that. A platform the laboratory cannot check
// (offscreen, vnc …) is taken as it is.
DisplayChoice ChooseDisplay();

}  // namespace shell
