/*
 * Answers value queries from the live spinner, keeping no copy, and routes changes through StepBy.
 */
#include "window/up_down_accessible.h"

#include "window/up_down.h"

namespace form {

UpDownAccessible::UpDownAccessible(UpDown* spinner) : QAccessibleWidget(spinner, QAccessible::SpinBox) {}

// The cast holds because the constructor takes only an UpDown.
UpDown* UpDownAccessible::Spinner() const { return static_cast<UpDown*>(widget()); }

void* UpDownAccessible::interface_cast(QAccessible::InterfaceType type) {
  // Cast before becoming void*, since this base's address can differ from the object's.
  if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QVariant UpDownAccessible::currentValue() const { return Spinner()->Position(); }

// One call covers the whole distance: from 3, a request for 7 is StepBy(4), clamped to the range
// and ignored while disabled.
void UpDownAccessible::setCurrentValue(const QVariant& value) { Spinner()->StepBy(value.toInt() - Spinner()->Position()); }

QVariant UpDownAccessible::maximumValue() const { return Spinner()->Maximum(); }

QVariant UpDownAccessible::minimumValue() const { return Spinner()->Minimum(); }

}  // namespace form
