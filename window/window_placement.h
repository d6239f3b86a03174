#pragma once
// Where the laboratory window appears: in the middle of its screen.

#include <QSize>

class QWidget;

// Sizes and moves `window` so that its outer size, frame included, is
// `outerSize`, centred on its screen (at the screen's top left where it is
// larger than the screen).
void CentreOnScreen(QWidget& window, QSize outerSize);

// The X server tells Qt of a switched screen size a few milliseconds after
// the switch: centres `window` again at each change of its screen until the
// screen reports `switchedSize`.
void CentreOnceScreenIs(QWidget& window, QSize outerSize, QSize switchedSize);
