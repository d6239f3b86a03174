#pragma once
// Descriptors 0, 1 and 2 are for the standard streams. Started with one of
// them closed, the program's first open would land there, and whatever
// writes to stderr (Qt's own warnings) would write into that connection.

namespace shell {

// Opens /dev/null on each of 0, 1 and 2 that is closed. Call before anything
// else opens a descriptor.
void EnsureStandardStreams();

}  // namespace shell
