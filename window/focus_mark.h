#pragma once
// The mark of the control that has the focus.

#include <QPointer>
#include <QWidget>

namespace form {

// A frame drawn around whichever control of `window` has the focus, the same
// for every kind of control; it never takes a click.
class FocusMark : public QWidget {
 public:
  static constexpr int kWidth = 2;

  explicit FocusMark(QWidget* window);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Follow(QWidget* focused);
  void Place();

  QPointer<QWidget> target_;
};

}  // namespace form
