#pragma once
// What a key press types, as the answer field's filter sees it.

class QKeyEvent;

// The character a key event types, or 0 for keys that type nothing (arrows,
// Delete, Tab…). Ctrl with a letter types its control character.
char32_t TypedCharacter(const QKeyEvent& event);
