#pragma once
// A spinner that drives a separate display field.

#include <QLineEdit>
#include <QWidget>

class QKeyEvent;
class QTimer;
class QToolButton;

namespace form {

class Announcement;

// Up and down arrows that step a whole-number position within a range and
// show it in a buddy field. `changed` is emitted only when the user changes
// the value; SetPosition from code emits nothing.
class UpDown : public QWidget {
  Q_OBJECT

 public:
  UpDown(int minimum, int maximum, int position, QWidget* parent);

  void SetBuddy(QLineEdit* buddy);

  int Position() const { return position_; }
  void SetPosition(int position);
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  void StepBy(int steps);  // as the user would

 signals:
  void changed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Shows the position in the buddy and tells it: set from code at once, a
  // step at once, or within a burst of steps once the burst settles.
  void ShowPosition();
  void ShowStep();
  void TellPending();
  bool HandleArrowKey(QKeyEvent* event);

  int minimum_;
  int maximum_;
  int position_;
  QLineEdit* buddy_ = nullptr;
  QToolButton* up_;
  QToolButton* down_;
  Announcement* told_;  // the value, when it was stepped from the buddy; a limit
  bool limitTold_ = false;  // since the last press of a key or an arrow
  QTimer* settle_;          // runs while changes come in a burst
  bool valuePending_ = false;
  bool newsPending_ = false;  // a change stepped from the buddy, to announce
  bool fromBuddy_ = false;    // a key of the buddy's is being handled
};

}  // namespace form
