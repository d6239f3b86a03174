// Opens one end-to-end session (X server, bus, probe, the laboratory) and
// holds it until it is stopped from outside; prints the laboratory's pid
// once its window is there. The fixture test stops it as make or ctest would.

#include <unistd.h>

#include <cstdio>

#include "tests/e2e/program_session.h"

int main() {
  e2e::ProgramSession session;
  session.Start();
  std::printf("%d\n", static_cast<int>(session.pid()));
  std::fflush(stdout);
  for (;;) ::pause();
}
