#pragma once
// Where the laboratory window appears: in the middle of its screen.

#include <QSize>
#include <string>

class QScreen;
class QWidget;

// The screen Qt shows for a RandR output (Qt's xcb platform names each screen
// after its output), or none.
QScreen* ScreenOfOutput(const std::string& output);

// Sizes and moves `window` so that its outer size, frame included, is
// `outerSize`, centred on `screen` (at the screen's top left where it is
// larger than the screen).
void CentreOnScreen(QWidget& window, QScreen* screen, QSize outerSize);

// The X server tells Qt of a switched screen size a few milliseconds after
// the switch: centres `window` again at each change of `screen` until it
// reports `switchedSize`.
void CentreOnceScreenIs(QWidget& window, QScreen* screen, QSize outerSize, QSize switchedSize);
