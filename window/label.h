#pragma once
// A label that scales its text as a whole.

#include <QLabel>
#include <QSize>

namespace form {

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

}  // namespace form
