#pragma once
// What screen readers are told without a change on the screen.

#include <QWidget>

namespace form {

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

}  // namespace form
