#pragma once
// What the window tells assistive technology beyond Qt's own defaults.

class QWidget;

namespace form {

// The laboratory window is a frame to screen readers (Qt makes a plain
// top-level widget a filler). Before the window's first accessible change:
// Qt keeps the first interface it made for a widget.
void InstallWindowRole();

// The text changes of `field` reach assistive technology at most once per
// interval, and its latest text always does: a field repainted at every tick
// of a run would flood the accessibility bus.
void ThinTextUpdates(QWidget* field);

}  // namespace form
