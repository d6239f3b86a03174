#pragma once
// A window manager (openbox) on a test's X server, which frames, places and
// activates windows as on a desktop. Ends with the object, however the test
// ends.

#include <sys/types.h>

#include <filesystem>

#include "tests/e2e/xvfb_server.h"

namespace e2e {

class WindowManager {
 public:
  // Starts openbox with `home` as its home and returns once it manages the
  // screen; throws if it does not.
  WindowManager(const XvfbServer& server, const std::filesystem::path& home);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  pid_t pid_ = -1;
};

}  // namespace e2e
