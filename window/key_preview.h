#pragma once
// Key preview: a window sees every key pressed in it before the focused
// control does, once per key; the control still gets the key.

#include <QObject>

class QKeyEvent;
class QWidget;

class KeyPreview : public QObject {
  Q_OBJECT

 public:
  // Watches the whole application for keys that go to `window`'s controls.
  explicit KeyPreview(QWidget* window);

 signals:
  void keyPressed(const QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
};
