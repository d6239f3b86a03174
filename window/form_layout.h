#pragma once
// The window's layout: every control with its place, text, font and first
// state, in stacking order from bottom to top. The one source of truth for
// the window; the tests check it against the layout as drawn up.

#include <QColor>
#include <QRect>
#include <span>

namespace form {

enum class Kind { Shape, Label, Canvas, Image, SpeedButton, Edit, UpDown, ScrollBox };

// L: the labels' bold italic serif; B: the buttons'; E: the fields'.
enum class Font { Default, L, L24, L16, B, E };

enum Flag : unsigned {
  kNone = 0,
  kHidden = 1 << 0,
  kDisabled = 1 << 1,
  kReadOnly = 1 << 2,
  kAlignRight = 1 << 3,
  kWordWrap = 1 << 4,
};

struct ControlSpec {
  const char* name;
  Kind kind;
  QRect geometry;
  const char* text;     // UTF-8; for an image, its picture's resource path
  Font font;
  QColor colour;        // text colour, or a shape's border; invalid: the system's
  unsigned flags;
  const char* accessibleName;  // what a screen reader says
  // Spinners only.
  int minimum = 0;
  int maximum = 0;
  int position = 0;
  const char* buddy = nullptr;
};

inline const QColor kNavy{0, 0, 128};
inline const QColor kRed{255, 0, 0};
inline const QColor kGreen{0, 128, 0};
inline const QColor kSilver{192, 192, 192};
inline const QColor kGray{128, 128, 128};

inline constexpr QSize kOuterSize{763, 716};
inline constexpr const char* kSerif = "Times New Roman";
inline constexpr const char* kCaption =
    "  Виртуальная лаборатория  (Лукомов, МОУ \"Ирбис\", г. Тихоборск, 2011г.)";

// Bottom to top. The fields, spinners and the instructions viewer come last:
// they are always above the drawn controls. Their order is the focus order.
std::span<const ControlSpec> Controls();

// The instructions picture inside ScrollBox1.
const ControlSpec& InstructionsPicture();

}  // namespace form
