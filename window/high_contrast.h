#pragma once
// The desktop's high-contrast themes, which the window follows instead of
// the colours it was laid out in.

#include <QPalette>
#include <optional>

namespace form {

enum class HighContrast { Light, Inverse };

// GTK's HighContrast or HighContrastInverse, as GTK_THEME or the desktop's
// theme setting (on X) names it; nothing for any other theme.
std::optional<HighContrast> DesktopHighContrast();

// The theme's colours: black on white, or white on black, each text at least
// 7 : 1 against its ground, disabled ones too, and the focus at 3 : 1 or more.
QPalette HighContrastPalette(HighContrast kind);

}  // namespace form
