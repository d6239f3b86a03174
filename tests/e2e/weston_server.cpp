/*
 * Runs weston as a child process and calls it ready once a client can connect to its socket and,
 * if Xwayland was asked for, its log names the X display. Start fills in the directory, the
 * process id and the display in that order. Stop undoes whatever of these is set, so it also
 * serves a failed Start and may be called again.
 */
#include "tests/e2e/weston_server.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "tests/e2e/spawn.h"
#include "tests/e2e/test_directory.h"
#include "tests/e2e/xvfb_server.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Connects for real, since a socket's file can exist with nobody listening; any failure is just
// false, and Start polls again.
bool Accepts(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path holds 108 bytes on Linux, so a path has at most 107 besides its final zero.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

WestonServer::WestonServer(Options options) : options_(options) {}

WestonServer::~WestonServer() { Stop(); }

void WestonServer::Start() {
  dir_ = NewTestDirectory("weston");
  const fs::path log = dir_ / "weston.log";
  std::vector<std::string> args{"weston",
                                "--backend=headless-backend.so",
                                "--socket=wayland-lab",
                                "--idle-time=0",
                                "--width=" + std::to_string(options_.width),
                                "--height=" + std::to_string(options_.height),
                                "--log=" + log.string()};
  if (options_.xwayland) args.emplace_back("--xwayland");
  SpawnRequest request;
  request.argv = std::move(args);
  // weston creates its socket under XDG_RUNTIME_DIR, which is where socket() looks. The bare names
  // keep the display of the surrounding session from the child.
  request.env = ChangedEnvironment({"XDG_RUNTIME_DIR=" + dir_.string(), "DISPLAY", "WAYLAND_DISPLAY"});
  request.dieWithParent = true;
  pid_ = SpawnProcess(std::move(request));
  const std::string listening = "xserver listening on display :";
  const bool up = XvfbServer::WaitFor(
      [&] {
        if (!Accepts(socket())) return false;
        if (!options_.xwayland) return true;
        const std::string text = ReadFile(log.string());
        const std::size_t at = text.find(listening);
        if (at == std::string::npos) return false;
        const std::size_t number = at + listening.size();
        const std::size_t end = text.find_first_not_of("0123456789", number);
        // Digits at the very end of the log may be half written, such as 1 of 12, so something
        // must follow them.
        if (end == std::string::npos || end == number) return false;
        // The colon that ends `listening` starts the display's name.
        x11Display_ = text.substr(number - 1, end - number + 1);
        // weston holds Xwayland's display itself.
        x11Number_ = std::stoi(text.substr(number, end - number));
        WatchXDisplay(pid_, x11Number_);
        return true;
      },
      options_.startTimeout);
  if (!up) {
    // Read before Stop, which deletes the log with its directory.
    const std::string text = ReadFile(log.string());
    Stop();
    throw std::runtime_error("weston did not start:\n" + text);
  }
}

void WestonServer::Stop() {
  if (pid_ > 0) {
    if (!XvfbServer::EndChild(pid_) && x11Number_ >= 0) ClearDeadXServer(pid_, x11Number_);
    pid_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
    dir_.clear();
  }
  x11Display_.clear();
  x11Number_ = -1;
}

}  // namespace e2e
