#pragma once
// The fonts' share of the start-up, begun before the window needs them.

#include <QString>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Reading fontconfig's configuration and caches, and then Qt filling its
// font database from it, are most of the cost of the first text the window
// lays out. A thread of its own, begun before the QApplication, reads the
// configuration alongside Qt's start-up and looks up the families the window
// asks for (see DrawnFamily); once told the QApplication exists, a second
// thread fills the font database while the window is built.
//
// The first runs at the lowest priority: on a core it shares with the GUI
// thread it would otherwise hold up each of the GUI thread's many short
// wake-ups while Qt talks to the X server. Nobody waits for it but the second
// thread: should it starve, the GUI thread reads the configuration itself.
class FontWarmUp {
 public:
  explicit FontWarmUp(std::initializer_list<const char*> families);
  ~FontWarmUp();  // waits; the font database is then left alone
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  // Once the QApplication exists: the font database is filled from here on,
  // once the configuration is read. Returns at once.
  void ApplicationReady();
  // Returns once both threads are done. Before the QApplication ends.
  void Wait();

 private:
  void ReadConfiguration();
  void FillDatabase();

  std::vector<std::string> families_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool configured_ = false;
  bool released_ = false;
  std::thread configuration_;
  std::thread database_;
};

// The family fontconfig draws `family` in: itself where it is installed, else
// the one it substitutes (a metric-compatible one where there is). Each family
// is looked up once.
QString DrawnFamily(const char* family);
