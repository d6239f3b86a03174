#pragma once
// The few controls Qt has no direct counterpart for: a framed rectangle, the
// thread's drawing canvas, a spinner that drives a separate display field,
// and what the keyboard and screen readers need beyond Qt's own widgets.

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <vector>

class QPainter;
class QToolButton;

namespace form {

class Announcement;

class CanvasPicture;

// The pictures that lie over a widget which paints them itself, as part of
// its own paint: a moving picture then repaints that widget alone, not each
// one under it. It repaints where a picture was and is, in whole device
// pixels.
class PictureOverlay : public QObject {
 public:
  explicit PictureOverlay(QWidget* host);

  // Above those added before.
  void Add(CanvasPicture* picture);
  // What of the pictures lies in `area`, in the host's coordinates.
  void Paint(QPainter& painter, const QRect& area) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* host_;
  std::vector<const CanvasPicture*> pictures_;  // bottom to top
};

// Asks for a repaint of part of the window, in whole device pixels.
void RepaintAligned(QWidget* widget, const QRect& inWindow);

// A white rectangle with a 1-pixel border, and the pictures that lie over it.
class Shape : public QWidget {
 public:
  Shape(QColor border, QWidget* parent);

  // A sibling picture above it: it paints what of it lies on it.
  void ShowPicture(CanvasPicture* picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor border_;
  PictureOverlay pictures_{this};
};

// A white area that lines are drawn on; they stay until the next fill. It
// keeps the lines, not a bitmap of its size: there is seldom more than one.
// Only the changed pixels are repainted. Lines are given in the layout's
// pixels and drawn at the window's scale, still one pixel wide. The pictures
// above it are painted with it, so that a step of the pendulum repaints one
// widget and not each one under a moving picture.
class ThreadCanvas : public QWidget {
  Q_OBJECT

 public:
  ThreadCanvas(QSize size, QWidget* parent);

  void Fill();
  void DrawLine(QPoint from, QPoint to, QColor pen);
  void SetScale(double scale);
  // A sibling picture above the canvas, above those shown before: the
  // canvas paints it from now on.
  void ShowPicture(CanvasPicture* picture);
  // The lines drawn on it in the layout's pixels, as a bitmap of its size
  // there; the pictures above it left out.
  QImage Image() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Line {
    QPoint from;
    QPoint to;
    QColor pen;
  };
  // The lines that come near `area` (in the painter's coordinates).
  void Draw(QPainter& painter, double scale, const QRect& area) const;
  // What a line covers on the screen.
  QRect Covered(const Line& line) const;

  const QSize logicalSize_;
  PictureOverlay pictures_{this};
  std::vector<Line> lines_;  // since the last fill
  QRect drawn_;              // what they cover on the screen
  double scale_ = 1.0;
};

// A picture that lies over the thread canvas and the stand's frame. It stays
// a control of its own, with its place, size and accessible name, and is
// moved as any control; the widgets under it that paint it (its hosts) paint
// what of it lies on them, the picture itself only the rest.
class CanvasPicture : public QLabel {
 public:
  CanvasPicture(const QPixmap& pixmap, QWidget* parent);

  // Paints the picture at `at` as the label would paint itself there.
  void Paint(QPainter& painter, QPoint at) const;
  // A widget under it that paints what of it lies there.
  void AddHost(const QWidget* host);

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateMask();

  std::vector<const QWidget*> hosts_;
  mutable QPixmap scaled_;  // the picture at its size on the screen
};

// Up and down arrows that step a whole-number position within a range and
// show it in a buddy field. `changed` is emitted only when the user changes
// the value; SetPosition from code emits nothing.
class UpDown : public QWidget {
  Q_OBJECT

 public:
  UpDown(int minimum, int maximum, int position, QWidget* parent);

  void SetBuddy(QLineEdit* buddy);

  int Position() const { return position_; }
  void SetPosition(int position);
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  void StepBy(int steps);  // as the user would

 signals:
  void changed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowPosition();
  bool HandleArrowKey(QKeyEvent* event);

  int minimum_;
  int maximum_;
  int position_;
  QLineEdit* buddy_ = nullptr;
  QToolButton* up_;
  QToolButton* down_;
  Announcement* told_;  // the value, when it was stepped from the buddy
};

// A speed button: a click does not take the focus from the fields, Tab
// reaches it, Space (Qt's own) or Enter presses it.
class SpeedButton : public QPushButton {
 public:
  SpeedButton(const QString& text, QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The instructions viewer: the arrows and Page Up/Down scroll (Qt's own),
// Home and End go to the top and the bottom; its scroll bar stands out
// against the white page.
class ScrollBox : public QScrollArea {
 public:
  explicit ScrollBox(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A label drawn smaller than laid out as a whole: its text laid out in the
// layout's font and rectangle, then scaled, so that texts set against each
// other (the colon after "g, м/с²", placed by the spaces before it) keep
// their places at any scale, as fonts rounded to whole pixels label by label
// would not. At scale 1 it is Qt's own label.
class Label : public QLabel {
 public:
  Label(QSize size, QWidget* parent);

  void SetScale(double scale);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QSize logicalSize_;
  double scale_ = 1.0;
};

// A text box drawn smaller than laid out. Its frame is the style's, at the
// box's size; a read-only box lays its text out in the layout's font and box
// and scales it as a whole, as a label does, so that "100" keeps clear of the
// frame at any scale as it does at scale 1 (the font rounded up to whole
// pixels and the style's fixed margins would push it against the frame). A
// box that takes input keeps Qt's drawing, with the style's margins scaled.
class Field : public QLineEdit {
 public:
  Field(const QString& text, QSize size, QWidget* parent);

  void SetScale(double scale, const QFont& laidOut);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const QSize logicalSize_;
  double scale_ = 1.0;
  QFont laidOut_;
};

// The desktop's style for a field that repaints many times a second (the
// time field at every tick of a run), with its panel drawn once for each
// state and then copied: the panel's anti-aliased rounded outline is most of
// such a paint. The copy is the same pixels: the panel drawn on the field's
// own ground, which it fills itself, where the field lies on whole device
// pixels; elsewhere it is drawn as the style draws it. A child of the field.
class CachedPanelStyle : public QProxyStyle {
 public:
  explicit CachedPanelStyle(QLineEdit* field);

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

 private:
  struct Key {
    QStyle::State state;
    QSize size;
    Qt::LayoutDirection direction;
    qint64 palette;
    int lineWidth;
    bool operator==(const Key&) const = default;
  };
  mutable Key key_{};
  mutable QImage panel_;
};

// What screen readers are told without a change on the screen: a notification
// with no extent, which paints nothing and takes no click. Each Announce
// shows it anew, which Orca speaks whichever control has the focus; the same
// text twice is spoken twice.
class Announcement : public QWidget {
  Q_OBJECT

 public:
  explicit Announcement(QWidget* parent);

  void Announce(const QString& text);
};

// A frame drawn around whichever control of `window` has the focus, the same
// for every kind of control; it never takes a click.
class FocusMark : public QWidget {
 public:
  static constexpr int kWidth = 2;

  explicit FocusMark(QWidget* window);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Follow(QWidget* focused);
  void Place();

  QPointer<QWidget> target_;
};

}  // namespace form
