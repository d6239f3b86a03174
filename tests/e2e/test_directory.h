#pragma once
// Every file an end-to-end test makes (the servers' logs and configuration,
// runtime directories with the buses' and the accessibility layer's sockets,
// stand-in programs) lies in one directory of its test process, made inside
// TMPDIR at first use. It goes when the process ends, however it ends: the
// fixtures remove their parts as they stop, and a janitor outside the
// process tree (ctest's kill at a timeout walks that tree) removes the rest
// once the process has gone, with the lock file and socket in /tmp of any X
// server of the test that was killed outright.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace e2e {

// A new directory, mode 700, inside this process's directory.
std::filesystem::path NewTestDirectory(const std::string& name);

// X server `server` of this test holds display `number`: should both end
// without the server's own cleanup, the janitor removes what it left.
void WatchXDisplay(pid_t server, int number);

// The socket file of display `number` as it is now, to know it again:
// its inode and the time it changed, in nanoseconds; zeros if there is none.
struct XSocketFile {
  unsigned long long inode = 0;
  long long changed = 0;
};
XSocketFile XSocketOf(int number);

// What an X server killed outright leaves in /tmp: if the lock file of
// display `number` names `server` and that process has ended, removes the
// display's socket and then the lock. False while the server still runs.
// Given the socket the server made (`mine`), it also removes that socket,
// if still the same file, once the server has ended and the lock is gone:
// the next server to try the display removes a dead server's lock, and may
// move on to another display (one still held by a child that inherited the
// dead server's listening socket), leaving the socket behind.
bool ClearDeadXServer(pid_t server, int number, XSocketFile mine = {});

}  // namespace e2e
