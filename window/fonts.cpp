#include "window/fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <fontconfig/fontconfig.h>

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

std::mutex drawnMutex;
std::vector<std::pair<std::string, QString>> drawnFamilies;

}  // namespace

FontWarmUp::FontWarmUp(std::initializer_list<const char*> families) : families_(families.begin(), families.end()) {
  try {
    thread_ = std::thread(&FontWarmUp::Run, this);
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

void FontWarmUp::Run() {
  FcInit();
  for (const std::string& family : families_) DrawnFamily(family.c_str());
  std::unique_lock lock(mutex_);
  configured_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return applicationReady_ || released_; });
  if (!applicationReady_) return;
  lock.unlock();
  // The window's first text waits for this if it comes first.
  QFontDatabase::families();
}

void FontWarmUp::ApplicationReady() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return configured_; });
    applicationReady_ = true;
  }
  changed_.notify_all();
}

void FontWarmUp::Wait() {
  if (thread_.joinable()) thread_.join();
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
