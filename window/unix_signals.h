#pragma once
// SIGTERM, SIGINT and SIGHUP close the window through the normal path, so the
// display is restored as on any other exit.

#include <QObject>

namespace shell {

// While it lives, the three signals arrive as terminationRequested from the
// event loop; the handlers found before come back when it goes. The handlers
// are process-wide, so only the first of several live objects gets them.
class UnixSignals : public QObject {
  Q_OBJECT
 public:
  explicit UnixSignals(QObject* parent = nullptr);
  ~UnixSignals() override;

 signals:
  void terminationRequested();
};

}  // namespace shell
