/*
 * Starts child processes by fork and execve and, for commands that end by themselves, gathers
 * their output and wait status. SpawnProcess returns as soon as the child exists and leaves
 * reaping to its caller. RunToEnd builds on it: it hands the child a pipe for stdout and stderr,
 * reads until end of file or the deadline, then reaps the child.
 */
#include "tests/e2e/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string FindProgram(const std::string& name) {
  // Taken unchecked: a wrong path shows only later, as the child's exit code 127.
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error("not found on PATH: " + name);
}

// The pointers lead into the given strings, which must stay alive and unchanged until execve.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t SpawnProcess(SpawnRequest request) {
  if (request.argv.empty()) throw std::invalid_argument("empty command");
  const std::string program = FindProgram(request.argv.front());
  std::vector<char*> argv = CStrings(request.argv);
  std::vector<char*> envp = CStrings(request.env);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    if (request.dieWithParent) {
      ::prctl(PR_SET_PDEATHSIG, request.deathSignal);
      // A parent that died before prctl would never trigger the signal; the changed parent pid
      // reveals that.
      if (::getppid() != parent) ::_exit(127);
    }
    if (request.ownProcessGroup) ::setpgid(0, 0);
    if (request.noCoreFile) {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
    }
    if (request.stdinFd >= 0) ::dup2(request.stdinFd, STDIN_FILENO);
    if (request.stdoutFd >= 0) ::dup2(request.stdoutFd, STDOUT_FILENO);
    if (request.stderrFd >= 0) ::dup2(request.stderrFd, STDERR_FILENO);
    if (request.keepFd >= 0) ::fcntl(request.keepFd, F_SETFD, 0);
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand.
    if (request.replyFd == kReplyFd) {
      ::fcntl(kReplyFd, F_SETFD, 0);
    } else if (request.replyFd >= 0) {
      ::dup2(request.replyFd, kReplyFd);
    }
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // Here too, so that the group is there for a signal sent at once.
  if (request.ownProcessGroup) ::setpgid(pid, pid);
  return pid;
}

bool ExitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

ProgramRun RunToEnd(SpawnRequest request, std::chrono::milliseconds timeout) {
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  request.stdoutFd = output[1];
  request.stderrFd = output[1];
  pid_t pid = -1;
  try {
    pid = SpawnProcess(std::move(request));
  } catch (...) {
    ::close(output[0]);
    ::close(output[1]);
    throw;
  }
  ::close(output[1]);
  ProgramRun run;
  const auto deadline = Clock::now() + timeout;
  bool timedOut = false;
  for (;;) {
    // Worked out anew each round, so interruptions don't extend the timeout: of 500 ms, a poll
    // interrupted after 200 leaves 300.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd pfd{output[0], POLLIN, 0};
    const int polled = ::poll(&pfd, 1, static_cast<int>(left));
    if (polled <= 0) continue;  // interrupted, or the time is up
    char buffer[4096];
    const ssize_t n = ::read(output[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // End of file comes once no process holds the write end, so a grandchild that inherited it can
    // keep this loop going until the deadline.
    if (n <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(output[0]);
  // Killed before the wait below, which would otherwise block on a program still running.
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!timedOut) run.status = status;
  return run;
}

// A file that cannot be opened gives an empty string, not an exception.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace e2e
