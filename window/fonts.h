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
// asks for (see DrawnFamily); once told the QApplication exists, it fills the
// font database while the window is built.
class FontWarmUp {
 public:
  explicit FontWarmUp(std::initializer_list<const char*> families);
  ~FontWarmUp();  // waits; the font database is then left alone
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  // Once the QApplication exists: returns when fontconfig is ready and lets
  // the thread go on with the font database, which Qt guards itself.
  void ApplicationReady();
  // Returns once the thread is done. Before the QApplication ends.
  void Wait();

 private:
  void Run();

  std::vector<std::string> families_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool configured_ = false;
  bool applicationReady_ = false;
  bool released_ = false;
  std::thread thread_;
};

// The family fontconfig draws `family` in: itself where it is installed, else
// the one it substitutes (a metric-compatible one where there is). Each family
// is looked up once.
QString DrawnFamily(const char* family);
