#pragma once
// SIGTERM, SIGINT and SIGHUP close the window through the normal path, so the
// display is restored as on any other exit.

#include <QObject>

namespace shell {

class UnixSignals : public QObject {
  Q_OBJECT
 public:
  explicit UnixSignals(QObject* parent = nullptr);
  ~UnixSignals() override;

 signals:
  void terminationRequested();
};

}  // namespace shell
