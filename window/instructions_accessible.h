#pragma once
// The instructions viewer to screen readers: a read-only text of many
// lines, its page's words with the formulas in words.

#include <QAccessibleWidget>

namespace form {

class ScrollBox;
class InstructionsPage;

// The viewer takes the focus, so it is the text a screen reader reads: its
// lines are the lines drawn on the page, its paragraphs the page's, each
// character where it is drawn, and its caret the page's. The page and the
// scroll bar are no objects of their own: the text is what they show.
class InstructionsAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit InstructionsAccessible(ScrollBox* box);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QAccessible::State state() const override;
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(QAccessible::Text t) const override { return QAccessibleWidget::text(t); }
  QString text(int startOffset, int endOffset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                           int* endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                          int* endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                       int* endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

 private:
  InstructionsPage* Page() const;
  // The drawn line or the paragraph holding `offset`, as [start, end).
  bool Unit(int offset, QAccessible::TextBoundaryType boundaryType, int* start, int* end) const;
  // The line or paragraph before or after the one holding `offset`.
  QString Neighbour(int offset, QAccessible::TextBoundaryType boundaryType, bool after, int* startOffset,
                    int* endOffset) const;
};

}  // namespace form
