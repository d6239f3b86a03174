#pragma once
// An X display's socket with no X server behind it, at a display number far
// from those the tests' servers take, so that none of them can be there.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace e2e {

class DisplaySocket {
 public:
  // listening: takes connections (and never answers them); otherwise only
  // the file is left, as by a server killed outright.
  DisplaySocket(int firstNumber, bool listening) {
    for (int n = firstNumber + getpid() % 5000;; ++n) {
      path_ = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(path_)) continue;
      fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
      if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
          (listening && listen(fd_, 8) != 0)) {
        close(fd_);
        throw std::runtime_error("cannot bind " + path_);
      }
      if (!listening) {
        close(fd_);
        fd_ = -1;
      }
      // Appended: GCC 12 at -O3 warns of a false overlap in ":" + to_string().
      display_ = ":";
      display_ += std::to_string(n);
      return;
    }
  }
  ~DisplaySocket() {
    if (fd_ >= 0) close(fd_);
    std::filesystem::remove(path_);
  }
  DisplaySocket(const DisplaySocket&) = delete;
  DisplaySocket& operator=(const DisplaySocket&) = delete;
  const std::string& display() const { return display_; }
  int fd() const { return fd_; }

 private:
  std::string path_;
  std::string display_;
  int fd_ = -1;
};

}  // namespace e2e
