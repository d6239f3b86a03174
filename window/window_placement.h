#pragma once
// Where the laboratory window appears and how large: in the middle of its
// screen, whole.

#include <QSize>
#include <string>

class QScreen;
class QWidget;

// The screen Qt shows for a RandR output (Qt's xcb platform names each screen
// after its output), or none.
QScreen* ScreenOfOutput(const std::string& output);

// Sizes and moves `window` so that its outer size, frame included, is
// `outerSize`, centred on the available area of `screen` (at its top left
// where it is larger).
void CentreOnScreen(QWidget& window, QScreen* screen, QSize outerSize);

// From now on centres `window` on `screen` again whenever that screen changes
// size: the X server tells Qt of a switched mode a few milliseconds after the
// switch, and the user may change the mode during a run.
void KeepCentred(QWidget& window, QScreen* screen, QSize outerSize);

// The uniform scale that makes a window of `outerSize` fit `available`:
// 1 where it fits as it is (nothing changes then), else a little less than
// the tighter of the two ratios, so that rounding never makes it too large.
double FitScale(QSize outerSize, QSize available);
