/*
 * Reduces a key press to one code point for the answer field's filter; 0 makes Edit5KeyPress leave
 * the key to the field.
 */
#include "window/typed_character.h"

#include <QKeyEvent>

char32_t TypedCharacter(const QKeyEvent& event) {
  const int key = event.key();
  // Ctrl+C gives 67 - 65 + 1 = 3, whatever text the event carries.
  if ((event.modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z) {
    return static_cast<char32_t>(key - Qt::Key_A + 1);
  }
  switch (key) {
    case Qt::Key_Backspace:
      return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    case Qt::Key_Escape:
      return 27;
    // Returned before the text is read, since Qt can attach a control character to these keys.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
      return 0;
    default:
      break;
  }
  const QList<uint> text = event.text().toUcs4();
  return text.isEmpty() ? 0 : static_cast<char32_t>(text.front());
}
