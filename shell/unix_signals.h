#pragma once
// SIGTERM, SIGINT and SIGHUP close the window through the normal path, so the
// display is restored as on any other exit.

#include <QObject>

namespace shell {

// While it lives, the three signals are caught; the handlers found before
// come back when it goes. The handlers are process-wide, so only the first of
// several live objects gets them. Made before Qt starts, so that a signal
// during start-up also ends through the normal path.
class UnixSignals : public QObject {
  Q_OBJECT
 public:
  // What a signal caught before Listen does.
  enum class Early {
    kKept,  // it waits for Listen
    // It ends the program at once, as if it were not caught: where a wait
    // before the event loop may never end (a display that does not answer)
    // and a watchdog gives the display back.
    kEnds,
  };
  explicit UnixSignals(Early early = Early::kKept, QObject* parent = nullptr);
  ~UnixSignals() override;

  // Once a QCoreApplication exists: from now on each caught signal, those
  // caught before included, arrives as terminationRequested from the event
  // loop.
  void Listen();

 signals:
  void terminationRequested();
};

}  // namespace shell
