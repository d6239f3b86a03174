#pragma once
// The window's layout: every control with its place, text, font and first
// state, what the laboratory calls it and which handler it drives, in
// stacking order from bottom to top. The one source of truth for the window;
// the tests check it against the layout as drawn up.

#include <QRect>
#include <optional>
#include <span>
#include <variant>

#include "lab/colours.h"
#include "lab/window_port.h"

class QWidget;

namespace lab {
class Laboratory;
}  // namespace lab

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
  kRapid = 1 << 5,     // a field whose text changes at every tick of a run
  kOnCanvas = 1 << 6,  // a picture over the thread area, which the scene paints
};

// The control's names in the laboratory's vocabularies, where it has them.
struct PortNames {
  std::optional<lab::Control> control = {};
  std::optional<lab::TextControl> text = {};
  std::optional<lab::Spinner> spinner = {};  // its range comes from lab::RangeOf
  std::optional<lab::Picture> picture = {};
};

// What a button's click, a spinner's change or a timer's tick runs: one of
// the laboratory's handlers, or one of the window's own (the calculator, the
// exit), which is given the window.
using LabHandler = void (lab::Laboratory::*)();
using WindowHandler = void (*)(QWidget& window);
using Handler = std::variant<std::monostate, LabHandler, WindowHandler>;

struct ControlRow {
  const char* name;  // object name, as the layout names it
  Kind kind;
  QRect geometry;
  const char* text;  // UTF-8; for an image, its picture's resource path
  Font font;
  std::optional<lab::Rgb> colour;  // text colour, or a shape's border; none: the system's
  unsigned flags;
  const char* accessibleName;  // what a screen reader says
  PortNames port = {};
  Handler handler = {};
  const char* buddy = nullptr;  // a spinner's display field
};

struct TimerRow {
  const char* name;
  lab::Timer timer;
  int intervalMs;
  Handler handler;
};

inline constexpr QSize kOuterSize{763, 716};
// The display size the window was laid out for, switched to while it runs.
inline constexpr QSize kLabScreen{1024, 768};
inline constexpr const char* kSerif = "Times New Roman";
inline constexpr const char* kCaption =
    "  Виртуальная лаборатория  (Лукомов, МОУ \"Ирбис\", г. Тихоборск, 2011г.)";

// Bottom to top. The fields, spinners and the instructions viewer come last:
// they are always above the drawn controls. Their order is the focus order.
std::span<const ControlRow> Controls();

// The instructions' page inside ScrollBox1.
const ControlRow& InstructionsPageRow();

std::span<const TimerRow> Timers();

}  // namespace form
