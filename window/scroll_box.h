#pragma once
// The scrolling viewer of the instructions.

#include <QScrollArea>

class QKeyEvent;

namespace form {

// The instructions viewer: the arrows and Page Up/Down scroll (Qt's own),
// Home and End go to the top and the bottom; its scroll bar stands out
// against the white page.
class ScrollBox : public QScrollArea {
 public:
  explicit ScrollBox(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace form
