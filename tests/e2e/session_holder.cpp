// Opens the end-to-end fixtures (an X server with the session bus, the
// probe and the laboratory; a Wayland compositor with its Xwayland), prints
// the laboratory's pid and both X displays once they are all there, and
// holds them until it is stopped from outside, as make or ctest would stop
// it, or until a line on stdin says how to end: "return" normally, "throw"
// by an exception that nobody catches. The leftovers test ends it so.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "tests/e2e/program_session.h"
#include "tests/e2e/weston_server.h"

int main() {
  e2e::ProgramSession session;
  session.Start();
  e2e::WestonServer weston({.xwayland = true});
  weston.Start();
  std::printf("%d %s %s\n", static_cast<int>(session.pid()), session.xvfb().display().c_str(),
              weston.x11Display().c_str());
  std::fflush(stdout);
  std::string ending;
  std::getline(std::cin, ending);
  if (ending == "throw") throw std::runtime_error("the holder throws");
  if (ending == "return") return 0;
  for (;;) ::pause();
}
