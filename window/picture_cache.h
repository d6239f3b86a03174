#pragma once
// The window's pictures, each decoded once. A Preload decodes them on worker
// threads while the widgets are built; Take waits for the one it asks for, or
// decodes it on the spot when no preload holds it (as in the window tests).
//
// A picture comes in the format it is drawn in, so that a pixmap made of it
// with Qt::NoFormatConversion copies nothing: opaque grey ones at a byte a
// pixel, the others in the screen's 32-bit formats.

#include <QImage>
#include <memory>

namespace pictures {

class Preload {
 public:
  Preload();
  ~Preload();  // waits for the workers
  Preload(const Preload&) = delete;
  Preload& operator=(const Preload&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The picture at the resource path; a null image if it cannot be decoded.
// For the GUI thread, like the pixmaps made of it. A preloaded picture is
// handed out once; asked for again, it is decoded again.
QImage Take(const char* path);

}  // namespace pictures
