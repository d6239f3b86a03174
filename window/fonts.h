#pragma once
// What the window asks of fontconfig itself, apart from Qt.

#include <QString>
#include <thread>

// Reading fontconfig's configuration and caches is most of the cost of the
// first text the window lays out. Begun before the QApplication, on a thread
// of its own, it runs alongside Qt's start-up.
class FontConfigWarmUp {
 public:
  FontConfigWarmUp();
  ~FontConfigWarmUp();  // waits
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

  // Returns once fontconfig is ready.
  void Wait();

 private:
  std::thread thread_;
};

// The family fontconfig draws `family` in: itself where it is installed, else
// the one it substitutes (a metric-compatible one where there is).
QString DrawnFamily(const char* family);
