#include "tests/e2e/test_directory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <stdexcept>

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct ProcessDirectory {
  fs::path path;
  int janitor = -1;  // the pipe the janitor reads until this process has gone
  int next = 0;
};

// Started twice removed, so that it is no descendant of this process: the
// child in between leaves it to init. This process may be a subreaper, which
// would take it back; it stops being one for that moment.
int StartJanitor(const fs::path& directory) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::string program = PENDULUM_TEST_JANITOR;
  std::string path = directory.string();
  char* argv[] = {program.data(), path.data(), nullptr};
  int subreaper = 0;
  ::prctl(PR_GET_CHILD_SUBREAPER, &subreaper);
  if (subreaper) ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  const pid_t between = ::fork();
  if (between == 0) {
    // Its own session: a terminal's Ctrl+C to the test's group spares it.
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    ::dup2(fds[0], STDIN_FILENO);
    ::execve(argv[0], argv, environ);
    ::_exit(127);
  }
  if (between > 0) {
    while (::waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (subreaper) ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  ::close(fds[0]);
  if (between < 0) {
    ::close(fds[1]);
    throw std::runtime_error("cannot start the janitor");
  }
  return fds[1];
}

ProcessDirectory& Directory() {
  static std::once_flag once;
  static ProcessDirectory directory;
  std::call_once(once, [] {
    std::string name =
        (fs::temp_directory_path() / "pendulum-e2e-XXXXXX").string();
    if (!::mkdtemp(name.data())) throw std::runtime_error("cannot create the test's directory in TMPDIR");
    directory.path = name;
    directory.janitor = StartJanitor(directory.path);
  });
  return directory;
}

void Tell(const std::string& record) {
  const int fd = Directory().janitor;
  // One short write: whole, however many threads write.
  while (::write(fd, record.data(), record.size()) < 0 && errno == EINTR) {
  }
}

// Whether a process is there and has not ended (a zombie has).
bool Runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace

fs::path NewTestDirectory(const std::string& name) {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  ProcessDirectory& directory = Directory();
  const fs::path path = directory.path / (name + "-" + std::to_string(directory.next++));
  fs::create_directory(path);
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
  return path;
}

void WatchXDisplay(pid_t server, int number) {
  const XSocketFile socket = XSocketOf(number);
  Tell("X " + std::to_string(server) + " " + std::to_string(number) + " " + std::to_string(socket.inode) + " " +
       std::to_string(socket.changed) + "\n");
}

XSocketFile XSocketOf(int number) {
  struct stat st {};
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  return {static_cast<unsigned long long>(st.st_ino), st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

bool ClearDeadXServer(pid_t server, int number, XSocketFile mine) {
  const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
  const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
  std::ifstream in(lock);
  long owner = 0;
  std::error_code ignored;
  if (!(in >> owner)) {
    // No lock: only the socket the server made can be left, if still the same file.
    if (mine.inode == 0) return true;
    if (Runs(server)) return false;
    const XSocketFile now = XSocketOf(number);
    if (now.inode == mine.inode && now.changed == mine.changed) fs::remove(socket, ignored);
    return true;
  }
  // Another server's: nothing of ours is left.
  if (owner != server) return true;
  if (Runs(server)) return false;
  fs::remove(socket, ignored);
  fs::remove(lock, ignored);
  return true;
}

}  // namespace e2e
