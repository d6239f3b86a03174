#pragma once
// The scrolling viewer of the instructions.

#include <QScrollArea>

class QKeyEvent;

namespace form {

class InstructionsPage;

// The instructions viewer, which takes the focus for its page: the arrows
// move the page's caret by lines and characters (with Ctrl by paragraphs
// and words), Page Up and Down by a viewful of lines, Home and End to the
// top and the bottom, and the viewer follows the caret. Its scroll bar
// stands out against the white page.
class ScrollBox : public QScrollArea {
  Q_OBJECT

 public:
  ScrollBox(InstructionsPage* page, QWidget* parent);

  InstructionsPage* Page() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void FollowCaret(int offset);
  int LineStep(int lines) const;
  int ParagraphStep(int paragraphs) const;
  int PageStep(int direction) const;
};

}  // namespace form
