/*
 * Stands in Qt's accessibility update path and holds back text events of the added fields. The
 * first such event is told at once and starts the field's quiet timer; those arriving while it
 * runs only set a pending mark, and its end tells the field's text as it is then. Other events
 * pass straight through.
 */
#include "window/text_update_thinner.h"

#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <utility>

namespace form {

namespace {

bool IsTextEvent(QAccessible::Event type) {
  return type == QAccessible::TextInserted || type == QAccessible::TextRemoved || type == QAccessible::TextUpdated ||
         type == QAccessible::TextCaretMoved;
}

}  // namespace

TextUpdateThinner& TextUpdateThinner::Instance() {
  static TextUpdateThinner thinner;
  return thinner;
}

TextUpdateThinner::TextUpdateThinner() { previous_ = QAccessible::installUpdateHandler(&Handle); }

void TextUpdateThinner::Add(QLineEdit* field, std::chrono::milliseconds interval) {
  ThinnedField& f = fields_[field];
  f.field = field;
  f.told = field->text();
  f.quiet = new QTimer(field);
  f.quiet->setSingleShot(true);
  f.quiet->setInterval(interval);
  QObject::connect(f.quiet, &QTimer::timeout, field, [this, field] { QuietEnded(field); });
  // The map is keyed by address, so the entry must go with its field.
  QObject::connect(field, &QObject::destroyed, [this, field] { fields_.erase(field); });
}

void TextUpdateThinner::Handle(QAccessibleEvent* event) { Instance().Update(event); }

void TextUpdateThinner::Update(QAccessibleEvent* event) {
  const auto found = fields_.find(event->object());
  if (found == fields_.end() || !IsTextEvent(event->type())) {
    Forward(event);
    return;
  }
  ThinnedField& f = found->second;
  if (f.quiet->isActive()) {
    f.pending = true;
    return;
  }
  Tell(f);
}

void TextUpdateThinner::QuietEnded(QObject* field) {
  ThinnedField& f = fields_.at(field);
  // The mark is cleared before Tell, which starts the timer again, so steady changes keep to one
  // per interval.
  if (std::exchange(f.pending, false)) Tell(f);
}

void TextUpdateThinner::Tell(ThinnedField& f) {
  const QString now = f.field->text();
  f.quiet->start();
  // A text that changed and came back within the interval is no news.
  if (now == f.told) return;
  QAccessibleTextUpdateEvent update(f.field, 0, f.told, now);
  f.told = now;
  Forward(&update);
}

void TextUpdateThinner::Forward(QAccessibleEvent* event) {
  if (previous_) {
    previous_(event);
    return;
  }
  // With the handler left installed, the call would come back to Update and be held as pending.
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(&Handle);
}

}  // namespace form
