#include "window/form_builder.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "window/accessibility.h"
#include "window/field.h"
#include "window/focus_mark.h"
#include "window/high_contrast.h"
#include "window/instructions_page.h"
#include "window/label.h"
#include "window/layout_scale.h"
#include "window/pendulum_scene.h"
#include "window/scroll_box.h"
#include "window/shape.h"
#include "window/speed_button.h"
#include "window/up_down.h"

namespace form {

namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text); }

QColor ToQColor(lab::Rgb c) { return {c.red, c.green, c.blue}; }

void SetTextColour(QWidget* w, QPalette::ColorRole role, const std::optional<lab::Rgb>& colour) {
  if (!colour) return;
  QPalette p = w->palette();
  p.setColor(role, ToQColor(*colour));
  w->setPalette(p);
}

// Asked for by a name that is not installed, Qt would search fallbacks anew
// for each script and style of every text; the stand-in is looked up once.
const QString& SerifFamily() {
  static const QString family = QFontInfo(QFont(QString::fromLatin1(kSerif))).family();
  return family;
}

// Qt's own light palette, in which the layout was drawn, derived as Qt
// derives it, with every role of every group set: nothing of the desktop's
// palette shows through (a dark theme would put the navy digits on black).
QPalette LayoutPalette() {
  const QColor face(239, 239, 239);  // the window's and the buttons' face
  const QColor dark = face.darker(150);
  const QColor mid = face.darker(130);
  const QColor shadow = dark.darker(135);
  const QColor disabledText(190, 190, 190);
  QPalette p(Qt::black, face, face.lighter(150), dark, mid, Qt::black, Qt::white, Qt::white, face);
  p.setColor(QPalette::Midlight, mid.lighter(110));
  p.setColor(QPalette::Shadow, shadow);
  p.setColor(QPalette::Highlight, QColor(48, 140, 198));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, Qt::blue);
  p.setColor(QPalette::LinkVisited, Qt::magenta);
  p.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
  p.setColor(QPalette::NoRole, Qt::black);
  p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
  p.setColor(QPalette::ToolTipText, Qt::black);
  p.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  p.setColor(QPalette::Accent, QColor(48, 140, 198));
#endif
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, disabledText);
  }
  p.setColor(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
  p.setColor(QPalette::Disabled, QPalette::Base, face);
  p.setColor(QPalette::Disabled, QPalette::Shadow, shadow.lighter(150));
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  p.setColor(QPalette::Disabled, QPalette::Accent, QColor(145, 145, 145));
#endif
  return p;
}

QLabel* BuildPicture(const ControlRow& row, QWidget* parent) {
  const QPixmap pixmap(QString::fromLatin1(row.text));
  auto* label = new QLabel(parent);
  label->setPixmap(pixmap);
  return label;
}

QWidget* BuildScrollBox(QWidget* parent) {
  const ControlRow& row = InstructionsPageRow();
  auto* page = new InstructionsPage(row.geometry.size(), nullptr);
  page->setObjectName(QString::fromLatin1(row.name));
  page->setAccessibleName(Utf8(row.accessibleName));
  auto* box = new ScrollBox(page, parent);
  box->setFrameShape(QFrame::NoFrame);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setBackgroundRole(QPalette::Base);
  QPalette p = box->palette();
  p.setColor(QPalette::Base, Qt::white);
  box->setPalette(p);
  return box;
}

// The white inside of the frame around the thread area: the shadow lies on
// its floor, below the area.
QRect StandInside(const QRect& threadArea) {
  for (const ControlRow& row : Controls()) {
    if (row.kind == Kind::Shape && row.geometry.contains(threadArea)) return row.geometry.adjusted(1, 1, -1, -1);
  }
  return threadArea;
}

// Under a high-contrast theme the rows' own colours give way to the theme's.
QWidget* BuildWidget(const ControlRow& row, QWidget* window, bool ownColours) {
  const std::optional<lab::Rgb> colour = ownColours ? row.colour : std::nullopt;
  switch (row.kind) {
    case Kind::Shape:
      return new Shape(ownColours ? ToQColor(row.colour.value_or(lab::kBlack)) : window->palette().color(QPalette::WindowText),
                       window);
    case Kind::Label: {
      auto* label = new Label(row.geometry.size(), window);
      label->setText(Utf8(row.text));
      label->setTextFormat(Qt::PlainText);
      label->setFont(FontOf(row.font));  // at every scale: it scales its text itself
      label->setWordWrap(row.flags & kWordWrap);
      label->setAlignment(Qt::AlignTop | ((row.flags & kAlignRight) ? Qt::AlignRight : Qt::AlignLeft));
      SetTextColour(label, QPalette::WindowText, colour);
      return label;
    }
    case Kind::Canvas:
      return new PendulumScene(row.geometry, StandInside(row.geometry), window);
    case Kind::Image:
      return BuildPicture(row, window);
    case Kind::SpeedButton:
      return new SpeedButton(Utf8(row.text), window);
    case Kind::Edit: {
      auto* edit = new Field(Utf8(row.text), row.geometry.size(), window);
      edit->setReadOnly(row.flags & kReadOnly);
      SetTextColour(edit, QPalette::Text, colour);
      if (row.flags & kRapid) {
        // As often as a stopwatch is read aloud.
        ThinTextUpdates(edit, std::chrono::seconds(1));
        // Its own white ground is the frame's it lies on (and it is never
        // disabled, which would grey it): its updates leave the frame
        // unpainted.
        edit->setAutoFillBackground(true);
      }
      return edit;
    }
    case Kind::UpDown: {
      const lab::SpinnerRange range = lab::RangeOf(row.port.spinner.value());
      return new UpDown(range.minimum, range.maximum, range.start, window);
    }
    case Kind::ScrollBox:
      return BuildScrollBox(window);
  }
  return nullptr;
}

QWidget* Build(const ControlRow& row, QWidget* window, bool ownColours) {
  QWidget* w = BuildWidget(row, window, ownColours);
  w->setObjectName(QString::fromLatin1(row.name));
  // A label is read out by its own text, which may change (the verdict);
  // what it is for goes into the description. A fixed text is read without
  // the spaces and line breaks that place it.
  if (row.kind == Kind::Label) {
    w->setAccessibleDescription(Utf8(row.accessibleName));
    if (!row.port.text) w->setAccessibleName(Utf8(row.text).simplified());
  } else {
    w->setAccessibleName(Utf8(row.accessibleName));
  }
  PlaceControl({&row, w}, 1.0);
  if (row.flags & kDisabled) w->setEnabled(false);
  if (row.flags & kHidden) w->hide();
  return w;
}

// Tab visits the fields, spinners and the viewer in the layout's order, then
// the buttons from top to bottom, and starts again.
void SetTabOrder(const std::vector<BuiltControl>& built) {
  std::vector<QWidget*> order;
  std::vector<const BuiltControl*> buttons;
  for (const BuiltControl& c : built) {
    if (c.row->kind == Kind::SpeedButton) {
      buttons.push_back(&c);
    } else if (c.widget->focusPolicy() & Qt::TabFocus) {
      order.push_back(c.widget);
    }
  }
  std::stable_sort(buttons.begin(), buttons.end(),
                   [](const BuiltControl* a, const BuiltControl* b) { return a->row->geometry.top() < b->row->geometry.top(); });
  for (const BuiltControl* b : buttons) order.push_back(b->widget);
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  // The window opens on the first control of the order that can take the
  // focus, not on the first button.
  for (QWidget* w : order) {
    if (w->isEnabled() && !w->isHidden()) {
      w->setFocus();
      break;
    }
  }
}

}  // namespace

std::vector<BuiltControl> BuildControls(QWidget* window, std::optional<HighContrast> contrast) {
  // Before the controls, which take their colours from it.
  window->setPalette(contrast ? HighContrastPalette(*contrast) : LayoutPalette());
  std::vector<BuiltControl> built;
  PendulumScene* scene = nullptr;
  for (const ControlRow& row : Controls()) {
    // The pictures over the thread area are the scene's to paint.
    if (row.flags & kOnCanvas) {
      scene->AddPicture(row);
      continue;
    }
    built.push_back({&row, Build(row, window, !contrast)});
    if (row.kind == Kind::Canvas) scene = static_cast<PendulumScene*>(built.back().widget);
  }
  // A buddy may come after its spinner, so they are joined once all exist.
  for (const BuiltControl& c : built) {
    if (!c.row->buddy) continue;
    static_cast<UpDown*>(c.widget)->SetBuddy(window->findChild<QLineEdit*>(QString::fromLatin1(c.row->buddy)));
  }
  SetTabOrder(built);
  new FocusMark(window);
  return built;
}

void PlaceControl(const BuiltControl& control, double scale) {
  const ControlRow& row = *control.row;
  QWidget* w = control.widget;
  // The scene places itself and its pictures.
  if (row.kind == Kind::Canvas) {
    static_cast<PendulumScene*>(w)->SetScale(scale);
    return;
  }
  // A picture keeps its proportions: its size is scaled, not its edges.
  const QRect& laidOut = row.geometry;
  w->setGeometry(row.kind == Kind::Image ? QRect(Scaled(laidOut.topLeft(), scale), Scaled(laidOut.size(), scale))
                                         : Scaled(laidOut, scale));
  switch (row.kind) {
    // Labels and fields scale their texts themselves.
    case Kind::Label:
      static_cast<Label*>(w)->SetScale(scale);
      break;
    case Kind::Edit:
      static_cast<Field*>(w)->SetScale(scale, FontOf(row.font));
      break;
    case Kind::SpeedButton: {
      QFont font = FontOf(row.font);
      // Whole pixels, as Qt would round a fractional size to anyway.
      font.setPixelSize(std::max(1, Scaled(font.pixelSize(), scale)));
      w->setFont(font);
      break;
    }
    case Kind::Image:
      static_cast<QLabel*>(w)->setScaledContents(scale != 1.0);
      break;
    case Kind::ScrollBox:
      static_cast<ScrollBox*>(w)->Page()->SetScale(scale);
      break;
    default:
      break;
  }
}

QFont FontOf(Font font) {
  if (font == Font::Default) return {};
  QFont f(SerifFamily());
  switch (font) {
    case Font::Default:
      break;
    case Font::L:
      f.setPixelSize(19);
      break;
    case Font::L24:
      f.setPixelSize(24);
      break;
    case Font::L16:
    case Font::B:
      f.setPixelSize(16);
      break;
    case Font::E:
      f.setPixelSize(19);
      return f;
  }
  f.setBold(true);
  f.setItalic(true);
  return f;
}

QFont BaseFont() {
  // A family that is installed: for the seldom installed "MS Sans Serif" Qt
  // would search fallbacks.
  QFont base(QStringLiteral("Liberation Sans"));
  base.setPixelSize(11);
  return base;
}

}  // namespace form
