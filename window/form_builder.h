#pragma once
// Builds the window's controls from the layout table, and the fonts they
// draw in.

#include <QFont>
#include <optional>
#include <vector>

#include "window/form_layout.h"
#include "window/high_contrast.h"

class QWidget;

namespace form {

struct BuiltControl {
  const ControlRow* row;
  QWidget* widget;
};

// Every control of the layout, as a child of `window` at its place, with its
// text, font, colours, names and first state, and the spinners joined to
// their display fields. In the layout's order; in the layout's colours, or
// a high-contrast theme's.
std::vector<BuiltControl> BuildControls(QWidget* window, std::optional<HighContrast> contrast);

// Places a built control at `scale` of its place in the layout and draws it
// so: its size, font and picture scaled alike.
void PlaceControl(const BuiltControl& control, double scale);

QFont FontOf(Font font);

// The application's font, in which the window and its message boxes draw
// what has no font of its own.
QFont BaseFont();

}  // namespace form
