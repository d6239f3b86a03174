#pragma once
// The promise every way out keeps: the display as it was found, and no
// laboratory nor watchdog left.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/process_cleanup.h"
#include "tests/e2e/program_session.h"
#include "tests/e2e/xvfb_server.h"

namespace e2e {

// A session's options, with the whole RandR state read into `before` once
// the server is up and before the program starts.
inline ProgramSession::Options Recording(std::string& before, std::vector<std::string> launcher = {}) {
  ProgramSession::Options options;
  options.launcher = std::move(launcher);
  options.prepare = [&before](XvfbServer& server) { before = server.RandrState(); };
  return options;
}

inline void ExpectAllGivenBack(XvfbServer& server, const std::string& before) {
  using namespace std::chrono_literals;
  std::string after;
  EXPECT_TRUE(XvfbServer::WaitFor(
      [&] {
        after = server.RandrState();
        return after == before;
      },
      20s))
      << XvfbServer::StateDifferences(before, after);
  std::vector<pid_t> left;
  EXPECT_TRUE(XvfbServer::WaitFor([&] {
    ReapEndedChildren();
    left = RunningChildrenNamed("pendulum-watch");
    for (const pid_t lab : RunningChildrenNamed("pendulum-lab")) left.push_back(lab);
    return left.empty();
  }))
      << left.size() << " pendulum-lab or pendulum-watch processes left";
}

}  // namespace e2e
