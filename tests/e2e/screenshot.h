#pragma once
// What the X server shows of a window, to compare and to measure.

#include <QImage>
#include <string>

namespace e2e {

// The window's client area as the server shows it now (RGB32); a null image
// if the display or the window cannot be read.
QImage WindowImage(const std::string& display, unsigned long window);

// The window's image once it has stopped changing: two in a row, 100 ms
// apart, the same (a null image if it never settles within 10 s).
QImage SettledWindowImage(const std::string& display, unsigned long window);

// The contrast ratio of two colours as WCAG defines it: 1 for the same
// luminance, 21 for black on white.
double ContrastRatio(QRgb a, QRgb b);

}  // namespace e2e
