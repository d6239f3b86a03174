#pragma once
// A framed rectangle, as the layout draws its panels.

#include <QColor>
#include <QWidget>

namespace form {

// A rectangle of the palette's base colour (white) with a 1-pixel border.
class Shape : public QWidget {
 public:
  Shape(QColor border, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor border_;
};

}  // namespace form
