#pragma once
// Starts the desktop's calculator as a separate program; the laboratory does
// not wait for it.

namespace shell {

// Returns whether a calculator was started. Failure is not reported to the
// user: nothing happens.
bool StartCalculator();

}  // namespace shell
