// The window by keyboard alone, on the offscreen platform: Tab and Shift+Tab
// through every control, the focus mark, the buttons pressed by keys, Enter
// in the answer field and the keys of the instructions viewer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "tests/window/form_fixture.h"
#include "window/focus_mark.h"
#include "window/instructions_page.h"
#include "window/scroll_box.h"
#include "window/up_down.h"
#include "window/unit1.h"

namespace {

class Keyboard : public formtest::FormFixture {
 protected:
  // The keys go to the active window.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FormFixture::SetUp());
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }

  QWidget* Focused() const { return QApplication::focusWidget(); }
  QString FocusedName() const { return Focused() ? Focused()->objectName() : QString(); }
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focused() ? Focused() : &form, static_cast<Qt::Key>(key), modifiers);
  }
  // The names the focus visits from where it is, one Tab (or Shift+Tab) each.
  QStringList Visit(int presses, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QStringList visited;
    for (int i = 0; i < presses; ++i) {
      Press(modifiers ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
      visited << FocusedName();
    }
    return visited;
  }
  void CloseMessageBox() {
    if (QMessageBox* box = MessageBox()) box->button(QMessageBox::Ok)->click();
  }
  void RunToTheEnd() {
    // 25 cm and 5 swings at 5 cm: the shortest run, 5 s.
    form.Control<form::UpDown>("UpDown2")->StepBy(-75);
    form.Control<form::UpDown>("UpDown3")->StepBy(-5);
    form.Control<form::UpDown>("UpDown1")->StepBy(5);
    StartAndRunToTheEnd();
  }
};

const QStringList kCycle = {"UpDown1", "Edit1",    "Edit2",        "UpDown2",  "Edit3",     "UpDown3",     "Edit4",
                            "ScrollBox1", "Btn_pusk", "SpeedButton1", "Btn_prov", "Btn_sbros", "SpeedButton2"};

TEST_F(Keyboard, TabGoesThroughTheFieldsThenTheButtonsAndShiftTabBack) {
  // The answer field is disabled and the correct answer hidden at start-up.
  EXPECT_EQ(FocusedName(), "UpDown1") << "the first control that can take the focus";
  QStringList forward = kCycle.mid(1);
  forward << "UpDown1";
  EXPECT_EQ(Visit(kCycle.size()), forward);
  QStringList backward;
  for (auto it = kCycle.rbegin(); it != kCycle.rend(); ++it) backward << *it;
  EXPECT_EQ(Visit(kCycle.size(), Qt::ShiftModifier), backward);

  // The reset disables the check button, which Tab then passes over.
  form.Control<QPushButton>("Btn_sbros")->click();
  form.Control<QWidget>("ScrollBox1")->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(Visit(4), QStringList({"Btn_pusk", "SpeedButton1", "Btn_sbros", "SpeedButton2"}));
}

// The pixels just outside a control, where the focus mark is drawn.
QImage Ring(TForm1& form, QWidget* control) {
  const int w = form::FocusMark::kWidth;
  return form.grab(control->geometry().adjusted(-w, -w, w, w)).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(Keyboard, EveryControlTheFocusReachesShowsAFrameAllRound) {
  const int w = form::FocusMark::kWidth;
  for (const QString& name : kCycle) {
    SCOPED_TRACE(name.toStdString());
    QWidget* control = form.findChild<QWidget*>(name);
    // Away from it, then on it, as Tab would.
    form.findChild<QWidget*>(name == "UpDown1" ? "SpeedButton2" : "UpDown1")->setFocus(Qt::TabFocusReason);
    const QImage before = Ring(form, control);
    control->setFocus(Qt::TabFocusReason);
    const QImage after = Ring(form, control);
    ASSERT_EQ(before.size(), after.size());
    int ring = 0;
    int changed = 0;
    for (int y = 0; y < after.height(); ++y) {
      for (int x = 0; x < after.width(); ++x) {
        if (x >= w && x < after.width() - w && y >= w && y < after.height() - w) continue;
        ++ring;
        if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
      }
    }
    EXPECT_GE(changed, ring * 9 / 10) << changed << " of " << ring << " pixels round it changed";
  }
}

TEST_F(Keyboard, AFocusedButtonIsPressedBySpaceOrEnter) {
  // At start-up the check button reports the empty answer: a visible press.
  for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    form.Control<QWidget>("Btn_prov")->setFocus(Qt::TabFocusReason);
    Press(key);
    QMessageBox* box = MessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8("Не введен результат!!!"));
    CloseMessageBox();
  }
  // Other keys do nothing to a button.
  form.Control<QWidget>("Btn_prov")->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_A);
  EXPECT_EQ(MessageBox(), nullptr);
}

// "пуск" is disabled as the run starts: the focus goes to the swinging
// pendulum, not on to the next button, where a second Space to be sure would
// open the calculator; there no key does anything until the run ends.
TEST_F(Keyboard, DuringARunTheFocusIsOnThePendulumWhereKeysDoNothing) {
  form.Control<form::UpDown>("UpDown1")->StepBy(1);
  form.Control<QWidget>("Btn_pusk")->setFocus(Qt::TabFocusReason);
  Press(Qt::Key_Space);
  ASSERT_FALSE(form.Control<QWidget>("Btn_pusk")->isEnabled()) << "Space starts the run";
  EXPECT_EQ(FocusedName(), "Img_nit");
  const int w = form::FocusMark::kWidth;
  EXPECT_EQ(form.Control<QWidget>("FocusMark")->geometry(), Scene()->geometry().adjusted(-w, -w, w, w))
      << "the mark shows where the focus is";
  const QString time = form.Control<QLineEdit>("Edit4")->text();
  for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Up, Qt::Key_Down}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    Press(key);
    EXPECT_EQ(FocusedName(), "Img_nit");
    EXPECT_EQ(MessageBox(), nullptr);
    EXPECT_EQ(form.Lab().State().running, 1);
    EXPECT_EQ(form.Control<form::UpDown>("UpDown1")->Position(), 1);
  }
  EXPECT_EQ(form.Control<QLineEdit>("Edit4")->text(), time) << "no key moved the run on";
  clock.RunOut();
  EXPECT_EQ(FocusedName(), "Edit5") << "at the end the answer field takes it";
}

TEST_F(Keyboard, EnterInTheAnswerFieldChecksAndTypesNothing) {
  RunToTheEnd();
  ASSERT_EQ(FocusedName(), "Edit5");
  auto* answer = form.Control<QLineEdit>("Edit5");
  const int w = form::FocusMark::kWidth;
  EXPECT_EQ(form.Control<QWidget>("FocusMark")->geometry(), answer->geometry().adjusted(-w, -w, w, w))
      << "the mark goes with the focus to the answer field";

  Press(Qt::Key_Return);
  ASSERT_NE(MessageBox(), nullptr) << "an empty answer is reported";
  CloseMessageBox();

  for (char c : std::string("9.82")) QTest::keyClick(answer, c);
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    form.Control<QLabel>("Lbl_vern")->clear();
    Press(key);
    EXPECT_EQ(answer->text(), "9,82") << "Enter stays out of the text";
    EXPECT_EQ(form.Control<QLabel>("Lbl_vern")->text(), QString::fromUtf8("Верно!!!"));
  }
  QTest::keyClick(answer, Qt::Key_Backspace);
  Press(Qt::Key_Enter);
  EXPECT_EQ(form.Control<QLabel>("Lbl_vern")->text(), QString::fromUtf8("Верное решение здесь :"));
  EXPECT_EQ(form.Control<QLineEdit>("Edit6")->text(), "9,82");
  EXPECT_EQ(FocusedName(), "Edit5") << "the focus stays for the next try";
}

// The arrows move the caret line by line and the viewer follows it: the
// caret's line stays in view, and the page scrolls only once the caret
// reaches the bottom of the view. Page Down and Up go a viewful, End and
// Home to the bottom and the top.
TEST_F(Keyboard, TheInstructionsFollowTheCaretByLinesPagesHomeAndEnd) {
  auto* box = form.Control<form::ScrollBox>("ScrollBox1");
  QScrollBar* bar = box->verticalScrollBar();
  const form::InstructionsPage* page = box->Page();
  const form::InstructionsLayout& layout = page->Layout();
  const auto caretInView = [&] {
    const QRect line = page->LineRect(layout.LineAt(page->Caret()));
    return box->viewport()->rect().contains(QRect(page->mapTo(box->viewport(), line.topLeft()), line.size()));
  };
  box->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(bar->value(), 0);
  ASSERT_EQ(page->Caret(), 0);
  int firstScrolled = -1;
  for (int line = 1; line < static_cast<int>(layout.lines.size()); ++line) {
    Press(Qt::Key_Down);
    ASSERT_EQ(page->Caret(), layout.lines[line].start) << "line " << line;
    EXPECT_TRUE(caretInView()) << "line " << line;
    if (firstScrolled < 0 && bar->value() > 0) firstScrolled = line;
  }
  EXPECT_GT(firstScrolled, 5) << "scrolled before the caret reached the bottom of the view";
  Press(Qt::Key_Down);
  EXPECT_EQ(page->Caret(), layout.lines.back().start) << "the last line stays";

  Press(Qt::Key_Home);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(page->Caret(), 0);
  Press(Qt::Key_PageDown);
  const int pageDown = layout.LineAt(page->Caret());
  EXPECT_GT(pageDown, 5) << "a viewful of lines";
  EXPECT_GT(bar->value(), 0);
  EXPECT_TRUE(caretInView());
  Press(Qt::Key_End);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(page->Caret(), layout.text.size());
  Press(Qt::Key_Up);
  EXPECT_EQ(page->Caret(), layout.lines[layout.lines.size() - 2].start);
  EXPECT_TRUE(caretInView());
  Press(Qt::Key_PageUp);
  EXPECT_LT(bar->value(), bar->maximum());
  EXPECT_TRUE(caretInView());
  Press(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 0);
}

}  // namespace
