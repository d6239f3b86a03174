#pragma once
// A window manager for tests that takes a window in the way openbox does,
// but one step at a time, in the order the test gives, holding each state a
// while: so that what the client sees between the steps (a frame still at
// its first 1 × 1 pixels, extents not yet named) is seen every time rather
// than once in many starts. It runs on a thread and connection of its own.

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class ScriptedWindowManager {
 public:
  enum class Step {
    kReparent,    // into a new frame window of 1 × 1 pixels at the origin
    kMap,         // the client and its frame
    kExtents,     // names the frame in the client's _NET_FRAME_EXTENTS
    kSizeFrame,   // the frame around the client, where the client asked to be
    kScreen,      // runs the test's change of the screen
  };
  struct Options {
    std::vector<Step> script;
    std::function<void()> changeScreen;  // for Step::kScreen
    std::array<int, 4> frame = {3, 3, 25, 4};  // left, right, top, bottom
    std::chrono::milliseconds hold = std::chrono::milliseconds(400);  // after each step
  };

  ScriptedWindowManager(std::string display, Options options);
  // Stops the thread; the server ends the frames with the connection.
  ~ScriptedWindowManager();
  ScriptedWindowManager(const ScriptedWindowManager&) = delete;
  ScriptedWindowManager& operator=(const ScriptedWindowManager&) = delete;

  // Once it owns the root's redirection and names itself there.
  void WaitUntilReady();
  // Whether the whole script has run.
  bool Done() const { return done_; }
  // The client's sizes as it asked for them in configure requests, in order.
  std::vector<std::array<int, 2>> RequestedSizes() const;

 private:
  void Run();

  const std::string display_;
  const Options options_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ready_{false};
  std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  std::vector<std::array<int, 2>> requested_;
  std::optional<std::string> error_;
  std::thread thread_;
};

}  // namespace e2e
