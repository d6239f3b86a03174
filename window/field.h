#pragma once
// A text box that scales its text as a whole.

#include <QFont>
#include <QLineEdit>
#include <QPixmap>
#include <QSize>
#include <QStyle>

namespace form {

// A text box drawn smaller than laid out. Its frame is the style's, at the
// box's size; a read-only box lays its text out in the layout's font and box
// and scales it as a whole, as a label does, so that "100" keeps clear of the
// frame at any scale as it does at scale 1 (the font rounded up to whole
// pixels and the style's fixed margins would push it against the frame). A
// box that takes input keeps Qt's drawing, with the style's margins scaled.
class Field : public QLineEdit {
  Q_OBJECT

 public:
  Field(const QString& text, QSize size, QWidget* parent);

  void SetScale(double scale, const QFont& laidOut);
  // Where the character at `offset` is shown in the box; null past the text.
  QRect CharacterRect(int offset) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  // What the style's panel looks like, drawn for.
  struct Look {
    QStyle::State state;
    QSize size;
    qreal ratio;
    qint64 palette;
    const QStyle* style;
    bool operator==(const Look&) const = default;
  };
  void DrawPanel(QPainter& painter);
  // Where the text's line is shown in the box.
  QRect TextRect() const;

  const QSize logicalSize_;
  double scale_ = 1.0;
  QFont laidOut_;
  // A text change repaints the whole box, and the style's panel (an
  // anti-aliased rounded outline) is most of such a paint: it is drawn once
  // for each look and copied, as the time field is painted at every step of
  // a run.
  Look look_{};
  QPixmap panel_;
};

}  // namespace form
