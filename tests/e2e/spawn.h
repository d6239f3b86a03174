#pragma once
// Starting the programs the end-to-end tests run: servers, tools, the
// laboratory, the accessibility probe.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The descriptor a child gets SpawnRequest::replyFd as.
inline constexpr int kReplyFd = 3;

struct SpawnRequest {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH unless it holds a '/'
  std::vector<std::string> env;
  int stdinFd = -1;   // -1 keeps ours
  int stdoutFd = -1;  // -1 keeps ours
  int stderrFd = -1;  // -1 keeps ours
  int keepFd = -1;    // one more descriptor the child keeps, under its number
  int replyFd = -1;   // becomes the child's kReplyFd
  bool dieWithParent = false;
  int deathSignal = SIGTERM;  // what it gets when its parent goes (dieWithParent)
  bool ownProcessGroup = false;  // a group of its own, led by it
  bool noCoreFile = false;
};

// fork and exec, with everything prepared before the fork: the child only
// makes system calls. Throws if the program cannot be found or forked.
pid_t SpawnProcess(SpawnRequest request);

// How a run to its end went.
struct ProgramRun {
  std::optional<int> status;  // its wait status; nullopt if it was still running at the timeout
  std::string output;         // stdout and stderr together
};

// Whether a wait status says the program exited with `code`.
bool ExitedWith(const std::optional<int>& status, int code);

// Runs the program with its stdout and stderr read into the result, waits for
// it and reaps it; kills it at the timeout.
ProgramRun RunToEnd(SpawnRequest request, std::chrono::milliseconds timeout);

std::string ReadFile(const std::string& path);

}  // namespace e2e
