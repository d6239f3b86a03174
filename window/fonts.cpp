#include "window/fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <fontconfig/fontconfig.h>
#include <sys/resource.h>
#include <unistd.h>

#include <system_error>
#include <utility>

namespace {

QString LookUpDrawnFamily(const char* family) {
  QString drawn = QString::fromUtf8(family);
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return drawn;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
      drawn = QString::fromUtf8(reinterpret_cast<const char*>(name));
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return drawn;
}

constexpr int kLowestPriority = 19;  // nice value

std::mutex drawnMutex;
std::vector<std::pair<std::string, QString>> drawnFamilies;

}  // namespace

FontWarmUp::FontWarmUp(std::initializer_list<const char*> families) : families_(families.begin(), families.end()) {
  try {
    configuration_ = std::thread(&FontWarmUp::ReadConfiguration, this);
  } catch (const std::system_error&) {
    // No thread to spare: Qt reads the configuration itself when it needs it.
  }
}

FontWarmUp::~FontWarmUp() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
  Wait();
}

void FontWarmUp::ReadConfiguration() {
  // Linux's priorities are per thread; a failure only costs the head start.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLowestPriority);
  FcInit();
  for (const std::string& family : families_) DrawnFamily(family.c_str());
  {
    std::lock_guard lock(mutex_);
    configured_ = true;
  }
  changed_.notify_all();
}

void FontWarmUp::FillDatabase() {
  {
    std::unique_lock lock(mutex_);
    // Filled before the configuration is read, it would read it a second time.
    changed_.wait(lock, [this] { return configured_ || released_; });
    if (released_) return;
  }
  // The window's first text waits for this if it comes first.
  QFontDatabase::families();
}

void FontWarmUp::ApplicationReady() {
  if (!configuration_.joinable() || database_.joinable()) return;
  try {
    database_ = std::thread(&FontWarmUp::FillDatabase, this);
  } catch (const std::system_error&) {
    // Qt fills the database itself at the first text.
  }
}

void FontWarmUp::Wait() {
  if (configuration_.joinable()) configuration_.join();
  if (database_.joinable()) database_.join();
}

QString DrawnFamily(const char* family) {
  {
    std::lock_guard lock(drawnMutex);
    for (const auto& [name, drawn] : drawnFamilies) {
      if (name == family) return drawn;
    }
  }
  QString drawn = LookUpDrawnFamily(family);
  std::lock_guard lock(drawnMutex);
  drawnFamilies.emplace_back(family, drawn);
  return drawn;
}
