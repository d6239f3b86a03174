#pragma once
// Where the laboratory window appears and how large: in the middle of its
// screen, whole.

#include <QMargins>
#include <QSize>

#include <array>
#include <cstdint>

class QByteArray;
class QScreen;
class QWidget;

// Asks the X server, without waiting, for what FrameOf and IsFrameChange
// need, so that the window's first showing waits for no answer of it.
void PrepareFramePlacement();

// The window manager's frame around the client area of `window`: on X11 as
// the window manager names it in _NET_FRAME_EXTENTS, none until it does (and
// none before the window was first shown, when no window manager can have
// framed it: not asked then, for every start would wait for the answer);
// elsewhere as Qt knows it, never less than none.
QMargins FrameOf(const QWidget& window, bool shownBefore);

// The frame that _NET_FRAME_EXTENTS' `extents` (left, right, top, bottom)
// name around a window on a screen of `screen` pixels: none where they
// would leave the window no room on it, for any client may write anything
// there.
QMargins BoundedFrame(const std::array<std::uint32_t, 4>& extents, QSize screen);

// Sizes `window` to `clientSize` and places it so that, with its frame, it
// is centred on the available area of `screen` (at its top left where it is
// larger).
void CentreOnScreen(QWidget& window, const QScreen& screen, QSize clientSize, QMargins frame);

// Whether a native event of the window tells that the window manager has
// framed it anew (on X11, a change of its _NET_FRAME_EXTENTS).
bool IsFrameChange(const QByteArray& eventType, const void* message);

// Whether a native event tells that `window` was destroyed. The program
// destroys its window only after it has closed it, so such a notice while
// the window is open means another client did it (xdotool windowclose, say).
bool IsDestroyedFromOutside(const QByteArray& eventType, const void* message, unsigned long window);

// The uniform scale that makes `size` fit `available`: 1 where it fits as it
// is (nothing changes then), else the tighter of the two ratios in whole
// hundredths, rounded down so that rounding never makes it too large.
double FitScale(QSize size, QSize available);
