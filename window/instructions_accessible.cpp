/*
 * Answers a screen reader's questions about the viewer from the page's layout, whose text has
 * formulas spelled in words. All offsets count characters of that text, so a drawn "=" takes up
 * the five of "равно". Lines and paragraphs come from the layout through Unit and Neighbour, while
 * other boundaries are left to Qt. The caret belongs to the page and is only read and moved here.
 * Places are converted between the page's coordinates and the screen's.
 */
#include "window/instructions_accessible.h"

#include <algorithm>

#include "window/instructions_page.h"
#include "window/scroll_box.h"

namespace form {

InstructionsAccessible::InstructionsAccessible(ScrollBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

// The cast holds because the constructor accepts nothing but a ScrollBox.
InstructionsPage* InstructionsAccessible::Page() const { return static_cast<ScrollBox*>(widget())->Page(); }

void* InstructionsAccessible::interface_cast(QAccessible::InterfaceType type) {
  // The text interface is a second base class with its own address inside the object, so it must
  // be cast before it becomes a void pointer. Without this branch a client would find no text
  // here.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State InstructionsAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.readOnly = true;
  state.multiLine = true;
  return state;
}

// An empty range, in keeping with a selection count of 0.
void InstructionsAccessible::selection(int, int* startOffset, int* endOffset) const { *startOffset = *endOffset = 0; }

int InstructionsAccessible::cursorPosition() const { return Page()->Caret(); }

void InstructionsAccessible::setCursorPosition(int position) { Page()->SetCaret(position); }

QString InstructionsAccessible::text(int startOffset, int endOffset) const {
  const QString& all = Page()->Layout().text;
  // A negative or too large end means the end of the text, so text(5, -1) is everything from
  // offset 5. This comes before the check of the start, so a start past the end yields an empty
  // string.
  if (endOffset < 0 || endOffset > all.size()) endOffset = static_cast<int>(all.size());
  if (startOffset < 0 || startOffset > endOffset) return {};
  return all.mid(startOffset, endOffset - startOffset);
}

bool InstructionsAccessible::Unit(int offset, QAccessible::TextBoundaryType boundaryType, int* start, int* end) const {
  const InstructionsLayout& layout = Page()->Layout();
  // The offset just after the last character is accepted as well. On failure the outputs are left
  // alone, which is why callers set them to -1 first.
  if (offset < 0 || offset > layout.text.size()) return false;
  if (boundaryType == QAccessible::LineBoundary) {
    const InstructionsLayout::Line& line = layout.lines[layout.LineAt(offset)];
    *start = line.start;
    *end = line.end;
    return true;
  }
  if (boundaryType == QAccessible::ParagraphBoundary) {
    const InstructionsLayout::Paragraph& paragraph = layout.paragraphs[layout.ParagraphAt(offset)];
    *start = paragraph.start;
    *end = paragraph.end;
    return true;
  }
  return false;
}

QString InstructionsAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int* startOffset, int* endOffset) const {
  if (boundaryType != QAccessible::LineBoundary && boundaryType != QAccessible::ParagraphBoundary) {
    // Characters, words and sentences can be told from the text itself; where a line was broken on
    // the page only the layout knows.
    return QAccessibleTextInterface::textAtOffset(offset, boundaryType, startOffset, endOffset);
  }
  *startOffset = *endOffset = -1;
  if (!Unit(offset, boundaryType, startOffset, endOffset)) return {};
  return text(*startOffset, *endOffset);
}

QString InstructionsAccessible::Neighbour(int offset, QAccessible::TextBoundaryType boundaryType, bool after,
                                          int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = -1;
  // Kept apart from the outputs, which must stay at -1 when there is no neighbour.
  int start = 0, end = 0;
  if (!Unit(offset, boundaryType, &start, &end)) return {};
  // The end is exclusive, so it is already the next unit's first offset. With lines [0, 10) and
  // [10, 25), going back from 12 looks up 9 and finds the first; going forward from 3 looks up 10
  // and finds the second.
  const int next = after ? end : start - 1;
  if (next < 0 || next >= characterCount()) return {};
  // Cannot fail: the offset was just checked, and the boundary type worked above.
  Unit(next, boundaryType, startOffset, endOffset);
  return text(*startOffset, *endOffset);
}

QString InstructionsAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                 int* startOffset, int* endOffset) const {
  if (boundaryType != QAccessible::LineBoundary && boundaryType != QAccessible::ParagraphBoundary) {
    return QAccessibleTextInterface::textBeforeOffset(offset, boundaryType, startOffset, endOffset);
  }
  return Neighbour(offset, boundaryType, false, startOffset, endOffset);
}

QString InstructionsAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                                int* startOffset, int* endOffset) const {
  if (boundaryType != QAccessible::LineBoundary && boundaryType != QAccessible::ParagraphBoundary) {
    return QAccessibleTextInterface::textAfterOffset(offset, boundaryType, startOffset, endOffset);
  }
  return Neighbour(offset, boundaryType, true, startOffset, endOffset);
}

int InstructionsAccessible::characterCount() const { return static_cast<int>(Page()->Layout().text.size()); }

QRect InstructionsAccessible::characterRect(int offset) const {
  // The page answers in its own coordinates, whereas accessibility clients expect the screen's.
  const QRect local = Page()->CharacterRect(offset);
  return local.isNull() ? QRect() : QRect(Page()->mapToGlobal(local.topLeft()), local.size());
}

int InstructionsAccessible::offsetAtPoint(const QPoint& point) const {
  return Page()->OffsetAt(Page()->mapFromGlobal(point));
}

void InstructionsAccessible::scrollToSubstring(int startIndex, int endIndex) {
  auto* box = static_cast<ScrollBox*>(widget());
  const QRect from = Page()->CharacterRect(startIndex);
  // The end is exclusive, so the last character is one before it; an empty range falls back to the
  // starting character.
  const QRect to = Page()->CharacterRect(std::max(startIndex, endIndex - 1));
  // The bottom first, then the top, so that the beginning wins when both don't fit. With a view
  // 100 high and text from 300 to 450, the second call scrolls back up to 300.
  box->ensureVisible(from.center().x(), to.bottom(), 0, 0);
  box->ensureVisible(from.center().x(), from.top(), 0, 0);
}

QString InstructionsAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  // One run: a screen reader that splits the text by its runs to find each
  // run's language would otherwise cut the lines.
  const int count = characterCount();
  // The offset after the last character still belongs to the run, as it does in Unit.
  if (offset < 0 || offset > count) {
    *startOffset = *endOffset = -1;
    return {};
  }
  *startOffset = 0;
  *endOffset = count;
  return {};
}

}  // namespace form
