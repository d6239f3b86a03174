#pragma once
// A test program that is stopped from outside (SIGTERM, SIGINT, SIGHUP from
// make, ctest or a terminal) ends every process its fixtures started before
// it goes: the X server, the session bus with the accessibility daemons, the
// probe, the laboratory and whatever they started in turn.

namespace e2e {

// Makes this process the reaper of its orphans, has it stopped (SIGTERM)
// when its parent goes, and installs the handlers, once; later calls do
// nothing.
void EndDescendantsOnTermination();

// Ends every descendant of this process (SIGTERM, after 2 s SIGKILL) and
// reaps them. Safe in a signal handler: system calls only.
void EndDescendants();

// Reaps every child that has ended, without waiting for the others. Safe in
// a signal handler.
void ReapEndedChildren();

}  // namespace e2e
