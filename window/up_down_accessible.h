#pragma once
// The spinner to screen readers: a spin button with its value.

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace form {

class UpDown;

class UpDownAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit UpDownAccessible(UpDown* spinner);

  void* interface_cast(QAccessible::InterfaceType type) override;
  QVariant currentValue() const override;
  // Setting the value is the user's change, step by step as with the arrows.
  void setCurrentValue(const QVariant& value) override;
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override { return 1; }

 private:
  UpDown* Spinner() const;
};

}  // namespace form
