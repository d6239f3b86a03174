#include "window/picture_cache.h"

#include <QImageReader>
#include <QString>
#include <condition_variable>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "assets/pictures.h"

namespace pictures {
namespace {

// The instructions take longer than all the others together: one worker
// decodes them, the other the rest in the order the window needs them.
const char* const kPreloaded[] = {kInstructions, kHook, kBall, kShadow, kLogo, kIcon32};
constexpr std::size_t kCount = std::size(kPreloaded);
constexpr std::size_t kSecondWorkerFrom = 1;

// The picture at one byte a pixel if every pixel of it is grey, else a null
// image. Qt's own conversion takes several times as long.
QImage GreyOnly(const QImage& rgb32) {
  QImage grey(rgb32.size(), QImage::Format_Grayscale8);
  if (grey.isNull()) return grey;
  for (int y = 0; y < rgb32.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(rgb32.constScanLine(y));
    uchar* to = grey.scanLine(y);
    for (int x = 0; x < rgb32.width(); ++x) {
      const QRgb p = from[x];
      if (qRed(p) != qBlue(p) || qGreen(p) != qBlue(p)) return {};
      to[x] = static_cast<uchar>(qBlue(p));
    }
  }
  return grey;
}

QImage Decode(const char* path) {
  QImage image = QImageReader(QString::fromLatin1(path)).read();
  if (image.isNull()) return image;
  if (image.hasAlphaChannel()) return std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  image = std::move(image).convertToFormat(QImage::Format_RGB32);
  // The instructions page is grey text: a quarter of the memory.
  QImage grey = GreyOnly(image);
  return grey.isNull() ? image : grey;
}

}  // namespace

struct Preload::State {
  std::mutex mutex;
  std::condition_variable decoded;
  std::optional<QImage> images[kCount];  // empty until decoded
  bool taken[kCount] = {};
  std::thread workers[2];
};

namespace {

Preload::State* active = nullptr;  // GUI thread only

void DecodeInto(Preload::State* state, std::size_t first, std::size_t last) {
  for (std::size_t i = first; i < last; ++i) {
    QImage image = Decode(kPreloaded[i]);
    std::lock_guard lock(state->mutex);
    state->images[i] = std::move(image);
    state->decoded.notify_all();
  }
}

}  // namespace

Preload::Preload() : state_(std::make_unique<State>()) {
  try {
    state_->workers[0] = std::thread(DecodeInto, state_.get(), 0, kSecondWorkerFrom);
    state_->workers[1] = std::thread(DecodeInto, state_.get(), kSecondWorkerFrom, kCount);
  } catch (const std::system_error&) {
    // Without both workers nothing is preloaded: Take decodes on the spot.
    for (std::thread& worker : state_->workers) {
      if (worker.joinable()) worker.join();
    }
    return;
  }
  active = state_.get();
}

Preload::~Preload() {
  if (active == state_.get()) active = nullptr;
  for (std::thread& worker : state_->workers) {
    if (worker.joinable()) worker.join();
  }
}

QImage Take(const char* path) {
  if (Preload::State* state = active) {
    for (std::size_t i = 0; i < kCount; ++i) {
      if (std::strcmp(kPreloaded[i], path) != 0) continue;
      std::unique_lock lock(state->mutex);
      if (state->taken[i]) break;
      state->decoded.wait(lock, [&] { return state->images[i].has_value(); });
      state->taken[i] = true;
      return std::exchange(*state->images[i], QImage());
    }
  }
  return Decode(path);
}

}  // namespace pictures
