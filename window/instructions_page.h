#pragma once
// The instructions as a page of text inside their viewer.

#include <QWidget>

#include "window/instructions_layout.h"

namespace form {

// The page `Image2`: the words, formulas and list of the instructions, laid
// out once in the layout's pixels and painted at the window's scale and the
// screen's pixel ratio, so that it is as sharp at every scale as at 1. It
// holds the reading position, the caret, that a screen reader reads from.
class InstructionsPage : public QWidget {
  Q_OBJECT

 public:
  InstructionsPage(QSize laidOut, QWidget* parent);

  const InstructionsLayout& Layout() const { return layout_; }

  // Sized to the laid-out page at `scale`.
  void SetScale(double scale);
  double Scale() const { return scale_; }

  int Caret() const { return caret_; }
  // Moves the caret to `offset` of the layout's text (clamped to it).
  void SetCaret(int offset);
  // The caret shows while the viewer has the focus.
  void ShowCaret(bool shown);

  // In this widget's pixels, at its scale.
  QRect CharacterRect(int offset) const;
  QRect LineRect(int line) const;
  // The offset of the character under `point`, or -1.
  int OffsetAt(QPoint point) const;

 signals:
  void CaretMoved(int offset);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect Scaled(const QRectF& laidOut) const;

  const InstructionsLayout layout_;
  double scale_ = 1.0;
  int caret_ = 0;
  bool caretShown_ = false;
};

}  // namespace form
