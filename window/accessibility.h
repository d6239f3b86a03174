#pragma once
// What the window tells assistive technology beyond Qt's own defaults.

#include <chrono>

class QWidget;

namespace form {

// The interfaces of the window's own controls: the laboratory window is a
// frame (Qt makes a plain top-level widget a filler), a text box its text
// as one run, the spinner a spin button, an announcement a notification, the pendulum's scene the thread
// area with its pictures. Once for the process, before the window is made:
// Qt keeps the first interface it made for a widget.
void InstallAccessibleFactories();

// The text changes of `field` reach assistive technology at most once per
// `interval`, and its latest text always does; its caret moves never do.
void ThinTextUpdates(QWidget* field, std::chrono::milliseconds interval);

}  // namespace form
