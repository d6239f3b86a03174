#pragma once
// The text changes of a field reach assistive technology at most once per
// interval, and its latest text always does: a field repainted at every tick
// of a run would flood the accessibility bus.

#include <QAccessible>
#include <QPointer>
#include <QString>
#include <chrono>
#include <map>

class QLineEdit;
class QTimer;

namespace form {

class TextUpdateThinner {
 public:
  static TextUpdateThinner& Instance();

  void Add(QLineEdit* field, std::chrono::milliseconds interval);

 private:
  // The field's text as assistive technology last heard of it, and when it
  // may hear again.
  struct ThinnedField {
    QPointer<QLineEdit> field;
    QString told;
    QTimer* quiet = nullptr;
    bool pending = false;
  };

  TextUpdateThinner();

  static void Handle(QAccessibleEvent* event);
  void Update(QAccessibleEvent* event);
  void QuietEnded(QObject* field);
  // One change from what was told last to the text now.
  void Tell(ThinnedField& f);
  // Qt hands an event to its platform bridge only while no handler is
  // installed.
  void Forward(QAccessibleEvent* event);

  QAccessible::UpdateHandler previous_ = nullptr;
  std::map<QObject*, ThinnedField> fields_;
};

}  // namespace form
