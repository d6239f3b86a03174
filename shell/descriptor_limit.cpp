#include "shell/descriptor_limit.h"

#include <sys/resource.h>

namespace shell {
namespace {

// The window, Qt's plugins and fonts, the accessibility bus, the claim, the
// watchdog and the calculator take about twenty; room to spare.
constexpr rlim_t kDescriptorsNeeded = 64;

}  // namespace

std::optional<std::string> EnsureDescriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= kDescriptorsNeeded) return std::nullopt;
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= kDescriptorsNeeded) {
    limit.rlim_cur = kDescriptorsNeeded;
    if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) return std::nullopt;
  }
  return "разрешено слишком мало открытых файлов (ulimit -n " + std::to_string(limit.rlim_max) + "), нужно не меньше " +
         std::to_string(kDescriptorsNeeded);
}

}  // namespace shell
