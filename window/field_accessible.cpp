/*
 * Answers a screen reader's questions about a text box, and carries out its requests, by reading
 * and driving the widget itself. Nothing about text, caret or selection is stored here, so answers
 * reflect the box's present state. Qt reaches the text and editing methods through interface_cast,
 * which decides from the read-only flag whether editing is offered. Offsets index the box's
 * QString and ranges exclude their end.
 */
#include "window/field_accessible.h"

#include "window/field.h"

namespace form {

FieldAccessible::FieldAccessible(Field* field) : QAccessibleWidget(field, QAccessible::EditableText) {}

// The unchecked cast holds because the constructor accepts nothing but a Field.
Field* FieldAccessible::Box() const { return static_cast<Field*>(widget()); }

void* FieldAccessible::interface_cast(QAccessible::InterfaceType type) {
  // Each interface is a separate base with its own address inside the object, so the cast must
  // come before the conversion to void*; a plain `this` would give the caller the wrong method
  // table.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  // A read-only box takes no text from a screen reader either.
  if (type == QAccessible::EditableTextInterface && !Box()->isReadOnly()) {
    return static_cast<QAccessibleEditableTextInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State FieldAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  if (Box()->isReadOnly()) {
    state.readOnly = true;
  } else {
    state.editable = true;
  }
  state.selectableText = true;
  return state;
}

QString FieldAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Value) return Box()->text();
  return QAccessibleWidget::text(t);
}

void FieldAccessible::setText(QAccessible::Text t, const QString& text) {
  if (t != QAccessible::Value || Box()->isReadOnly()) {
    QAccessibleWidget::setText(t, text);
    return;
  }
  Box()->setText(text);
}

void FieldAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  // A line edit has at most one selection, so any other index gets the empty range 0, 0.
  if (selectionIndex != 0 || !Box()->hasSelectedText()) return;
  *startOffset = Box()->selectionStart();
  *endOffset = Box()->selectionEnd();
}

int FieldAccessible::selectionCount() const { return Box()->hasSelectedText() ? 1 : 0; }

void FieldAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void FieldAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex == 0) Box()->deselect();
}

void FieldAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  // The box wants a length, not an end: offsets 1 and 3 select two characters from 1.
  if (selectionIndex == 0) Box()->setSelection(startOffset, endOffset - startOffset);
}

int FieldAccessible::cursorPosition() const { return Box()->cursorPosition(); }

void FieldAccessible::setCursorPosition(int position) { Box()->setCursorPosition(position); }

QString FieldAccessible::text(int startOffset, int endOffset) const {
  if (startOffset > endOffset) return {};
  return Box()->text().mid(startOffset, endOffset - startOffset);
}

int FieldAccessible::characterCount() const { return static_cast<int>(Box()->text().size()); }

QRect FieldAccessible::characterRect(int offset) const {
  const QRect local = Box()->CharacterRect(offset);
  return local.isNull() ? QRect() : QRect(Box()->mapToGlobal(local.topLeft()), local.size());
}

int FieldAccessible::offsetAtPoint(const QPoint& point) const {
  const QPoint local = Box()->mapFromGlobal(point);
  return Box()->rect().contains(local) ? Box()->cursorPositionAt(local) : -1;
}

void FieldAccessible::scrollToSubstring(int startIndex, int endIndex) {
  // The box scrolls its text to show the cursor: the end first, then the start.
  Box()->setCursorPosition(endIndex);
  Box()->setCursorPosition(startIndex);
}

QString FieldAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  // The offset just past the last character is valid, as the caret can stand there: for "100", 0
  // to 3 give the run 0 to 3, while -1 and 4 give -1, -1.
  const int count = characterCount();
  if (offset < 0 || offset > count) {
    *startOffset = *endOffset = -1;
    return {};
  }
  *startOffset = 0;
  *endOffset = count;
  return {};
}

void FieldAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, {}); }

void FieldAccessible::insertText(int offset, const QString& text) {
  // Moving the caret also drops the selection, which insert would otherwise overwrite.
  Box()->setCursorPosition(offset);
  Box()->insert(text);
}

void FieldAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  // insert replaces what is selected; with equal offsets nothing is, and the text goes in at that
  // position.
  Box()->setSelection(startOffset, endOffset - startOffset);
  Box()->insert(text);
}

}  // namespace form
