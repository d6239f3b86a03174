#pragma once
// A private Wayland compositor for end-to-end tests: weston on its headless
// backend, with no display at all, and if asked its Xwayland. Its socket
// lives in a runtime directory of its own, so tests may run in parallel.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace e2e {

using namespace std::chrono_literals;

class WestonServer {
 public:
  struct Options {
    int width = 1280;
    int height = 1024;
    bool xwayland = false;
    std::chrono::milliseconds startTimeout = 20s;
  };

  explicit WestonServer(Options options);
  ~WestonServer();
  WestonServer(const WestonServer&) = delete;
  WestonServer& operator=(const WestonServer&) = delete;

  // Starts weston and waits until it accepts clients (and Xwayland listens).
  // Throws std::runtime_error, with weston's log, if it does not come up.
  void Start();
  void Stop();

  // The socket's full path, which WAYLAND_DISPLAY may name as it is.
  std::string socket() const { return (dir_ / "wayland-lab").string(); }
  // Xwayland's display (":N"); empty without it.
  const std::string& x11Display() const { return x11Display_; }

 private:
  Options options_;
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string x11Display_;
  int x11Number_ = -1;
};

}  // namespace e2e
