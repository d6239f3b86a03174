#pragma once
// The Orca screen reader with speech-dispatcher, in a test's own session,
// and what Orca speaks: the "SPEECH OUTPUT" entries of its debug output.
//
// speech-dispatcher gets a private configuration (ALSA's null device: it
// hangs opening pulse audio where there is none) and a private socket,
// which Orca is pointed to. Orca writes its debug output to a terminal of
// the fixture's own, which Python line-buffers, so each utterance can be
// waited for as it is spoken. Orca refuses to start while any other process
// named orca of its user runs on the machine (it asks pgrep), so it runs in
// a PID namespace with a /proc of its own where one can be made: there it
// sees no other Orca, and no other Orca sees it. Where none can be made,
// the tests that use it hold a ctest resource lock against each other; it
// is never started with --replace, which kills every Orca of the user.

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
  // once Orca has said that it is on. Throws if it does not, saying why,
  // with what Orca printed. Not `apart`, Orca is started as a desktop starts
  // it, where every Orca of the user sees it.
  ScreenReader(const std::vector<std::string>& env, const std::filesystem::path& dir, bool apart = true);
  ~ScreenReader();
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  // Why Orca cannot start on this machine now, or nullopt: another Orca of
  // this user runs, and no PID namespace can be made to start it apart.
  static std::optional<std::string> WhyItCannotStart();
  // The Orcas of this user on the machine, as Orca's own check finds them,
  // each as "pid: command line"; the namespaced ones of these tests too.
  static std::vector<std::string> OrcasOfThisUser();

  // Waits for an utterance, spoken after the last one waited for, for which
  // `heard` holds; returns it, or nullopt at the timeout. Utterances
  // passed over on the way are not looked at again.
  std::optional<std::string> WaitSpoken(const std::function<bool(const std::string&)>& heard,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // An utterance that contains `words`.
  std::optional<std::string> WaitSpokenContaining(const std::string& words,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // An utterance that is `words` and nothing more, but for the full stop Orca
  // may add and the newline that ends a line of a text.
  std::optional<std::string> WaitSpokenExactly(const std::string& words,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // A notification that says `words` and nothing more: Orca's word for a
  // notification and the words, in one utterance (Orca 43) or in two, one
  // right after the other (Orca 48).
  std::optional<std::string> WaitToldExactly(const std::string& words,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Whether Orca still runs.
  bool Runs() const;

  // Everything spoken so far, one utterance a line, to read in a failure.
  std::string Transcript() const;

 private:
  void Start(const std::vector<std::string>& env, const std::filesystem::path& dir, bool apart);
  void Read();
  void Stop(pid_t& pid);
  void StopAll();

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
