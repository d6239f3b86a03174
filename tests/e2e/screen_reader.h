#pragma once
// The Orca screen reader with speech-dispatcher, in a test's own session,
// and what Orca speaks: the "SPEECH OUTPUT" entries of its debug output.
//
// speech-dispatcher gets a private configuration (ALSA's null device: it
// hangs opening pulse audio where there is none) and a private socket,
// which Orca is pointed to. Orca writes its debug output to a terminal of
// the fixture's own, which Python line-buffers, so each utterance can be
// waited for as it is spoken. Only one Orca may run per user (it refuses
// to start beside another), so tests that use it hold a ctest resource
// lock; it is never started with --replace, which kills every Orca of the
// user.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class ScreenReader {
 public:
  // Starts speech-dispatcher and Orca in `env` (a session with its bus and
  // the accessibility bus), with a home of their own under `dir`; returns
  // once Orca has said that it is on. Throws if it does not.
  ScreenReader(const std::vector<std::string>& env, const std::filesystem::path& dir);
  ~ScreenReader();
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // Waits for an utterance, spoken after the last one waited for, for which
  // `heard` holds; returns it, or nullopt at the timeout. Utterances
  // passed over on the way are not looked at again.
  std::optional<std::string> WaitSpoken(const std::function<bool(const std::string&)>& heard,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // An utterance that contains `words`.
  std::optional<std::string> WaitSpokenContaining(const std::string& words,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // An utterance that is `words` and nothing more, but for the full stop Orca
  // may add.
  std::optional<std::string> WaitSpokenExactly(const std::string& words,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Everything spoken so far, one utterance a line, to read in a failure.
  std::string Transcript() const;

 private:
  void Read();
  void Stop(pid_t& pid);

  pid_t speechd_ = -1;
  pid_t orca_ = -1;
  int terminal_ = -1;  // the master side of Orca's debug terminal
  int terminalEnd_ = -1;
  std::thread reader_;

  mutable std::mutex mutex_;
  std::condition_variable spoken_;
  std::vector<std::string> utterances_;
  std::string pending_;  // debug output not yet split into entries
  std::string entry_;    // the entry being read; its lines continue indented
  std::size_t heard_ = 0;
  bool ended_ = false;
};

}  // namespace e2e
