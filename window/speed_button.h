#pragma once
// A button that leaves the focus where it is when clicked.

#include <QPushButton>

class QKeyEvent;

namespace form {

// A speed button: a click does not take the focus from the fields, Tab
// reaches it, Space (Qt's own) or Enter presses it.
class SpeedButton : public QPushButton {
 public:
  SpeedButton(const QString& text, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace form
