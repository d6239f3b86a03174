#pragma once
// Starts the desktop's calculator as a separate program; the laboratory does
// not wait for it.

namespace shell {

// Starts the first of the known calculators found on PATH, detached, without
// a shell or arguments; if one fails to start, the next is tried. Returns
// whether one was started. Failure is not reported to the user: nothing
// happens.
bool StartCalculator();

}  // namespace shell
