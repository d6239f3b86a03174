#include "window/scroll_box.h"

#include <QKeyEvent>
#include <QScrollBar>
#include "lab/colours.h"

namespace form {

ScrollBox::ScrollBox(QWidget* parent) : QScrollArea(parent) {
  // The system's thumb is nearly white; the layout's gray stands out on the page.
  QPalette p = verticalScrollBar()->palette();
  const lab::Rgb gray = lab::kGray;
  p.setColor(QPalette::Button, QColor(gray.red, gray.green, gray.blue));
  verticalScrollBar()->setPalette(p);
}

void ScrollBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Home:
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
      return;
    case Qt::Key_End:
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
      return;
    default:
      QScrollArea::keyPressEvent(event);
  }
}

}  // namespace form
