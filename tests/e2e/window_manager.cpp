#include "tests/e2e/window_manager.h"

#include <signal.h>

#include <stdexcept>

namespace e2e {

WindowManager::WindowManager(const XvfbServer& server, const std::filesystem::path& home)
    : pid_(server.Spawn({"openbox", "--sm-disable"}, {"HOME=" + home.string()})) {
  // Ready once it names itself on the root (EWMH's supporting-WM check).
  if (!XvfbServer::WaitFor([&] {
        return server.Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).output.find("window id") !=
               std::string::npos;
      })) {
    throw std::runtime_error("openbox did not come up");
  }
}

WindowManager::~WindowManager() {
  XvfbServer::EndChild(pid_);
}

}  // namespace e2e
