#include "window/announcement.h"

namespace form {

Announcement::Announcement(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Announcement"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  resize(0, 0);
  hide();  // until there is something to tell
}

void Announcement::Announce(const QString& text) {
  setAccessibleName(text);
  // Orca speaks a notification as it appears; a change of name it ignores.
  hide();
  show();
}

}  // namespace form
