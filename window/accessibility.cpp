/*
 * Gives plain top-level widgets the accessible role of a window and limits how often chosen line
 * edits report text changes. A process-wide update handler sees each accessibility event: events
 * of other objects, or of other kinds, pass straight on. For a registered field the first text
 * event is told at once and starts a quiet interval; later ones only mark it pending, and the
 * interval's end tells the latest text.
 */
#include "window/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <map>

namespace form {

namespace {

using namespace std::chrono_literals;

// As often as a stopwatch is read aloud.
constexpr auto kThinInterval = 1000ms;

// Qt asks with the class names up the inheritance chain, so a subclass gets here as "QWidget" only
// if no factory answered for its own name. Null leaves the object to the others.
QAccessibleInterface* WindowFactory(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget && widget->isWindow() && className == QLatin1String("QWidget")) {
    return new QAccessibleWidget(widget, QAccessible::Window);
  }
  return nullptr;
}

// The field's text as assistive technology last heard of it, and when it may
// hear again.
struct ThinnedField {
  QPointer<QLineEdit> field;
  QString told;
  QTimer* quiet = nullptr;
  bool pending = false;
};

class TextUpdateThinner {
 public:
  static TextUpdateThinner& Instance() {
    static TextUpdateThinner thinner;
    return thinner;
  }

  void Add(QLineEdit* field) {
    ThinnedField& f = fields_[field];
    f.field = field;
    f.told = field->text();
    f.quiet = new QTimer(field);
    f.quiet->setSingleShot(true);
    f.quiet->setInterval(kThinInterval);
    QObject::connect(f.quiet, &QTimer::timeout, field, [this, field] { QuietEnded(field); });
    // By now only the address is valid, and it serves just as the key.
    QObject::connect(field, &QObject::destroyed, [this, field] { fields_.erase(field); });
  }

 private:
  TextUpdateThinner() { previous_ = QAccessible::installUpdateHandler(&Handle); }

  static void Handle(QAccessibleEvent* event) { Instance().Update(event); }

  void Update(QAccessibleEvent* event) {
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
    // The event itself is dropped: a lone caret move starts the interval but sends nothing.
    Tell(f);
  }

  static bool IsTextEvent(QAccessible::Event type) {
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved ||
           type == QAccessible::TextUpdated || type == QAccessible::TextCaretMoved;
  }

  void QuietEnded(QObject* field) {
    ThinnedField& f = fields_.at(field);
    if (std::exchange(f.pending, false)) Tell(f);
  }

  // One change from what was told last to the text now.
  void Tell(ThinnedField& f) {
    // With "1" told at 0 ms, "2" at 300 and "3" at 600, one change from "1" to "3" goes out at
    // about 1000.
    const QString now = f.field->text();
    f.quiet->start();
    if (now == f.told) return;
    QAccessibleTextUpdateEvent update(f.field, 0, f.told, now);
    f.told = now;
    Forward(&update);
  }

  // Qt hands an event to its platform bridge only while no handler is
  // installed.
  void Forward(QAccessibleEvent* event) {
    if (previous_) {
      previous_(event);
      return;
    }
    // Left installed, the handler would get this same event again.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&Handle);
  }

  QAccessible::UpdateHandler previous_ = nullptr;
  std::map<QObject*, ThinnedField> fields_;
};

}  // namespace

void InstallWindowRole() {
  static const bool installed = (QAccessible::installFactory(WindowFactory), true);
  Q_UNUSED(installed);
}

// The cast is unchecked, so the widget must be a QLineEdit.
void ThinTextUpdates(QWidget* field) { TextUpdateThinner::Instance().Add(static_cast<QLineEdit*>(field)); }

}  // namespace form
