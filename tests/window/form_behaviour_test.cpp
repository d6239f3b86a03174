// The real window on the offscreen platform: the canvas, the spinners, the
// keys, whole runs on the virtual clock and the check.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "tests/window/form_fixture.h"
#include "window/unit1.h"

namespace {

using namespace std::chrono_literals;

// Each test drives the fixture's window as a user would, by clicks and keys, then reads the result
// off the controls, the canvas pixels and the laboratory's state. A run's steps come from the
// virtual clock, so a test moves time itself with Advance or RunOut; Timer1 and Timer2 tick on the
// real one and need the event loop. The window keeps its state through a test, so the later
// expectations of a long test rest on its earlier clicks.
class Form : public formtest::FormFixture {
 protected:
  // The black pixels of the thread canvas.
  std::vector<QPoint> Thread() const {
    // The scan goes row by row from the top, so front() is the thread's upper end and back() its
    // lower end. The tests below rely on that order.
    std::vector<QPoint> black;
    const QImage& image = Scene()->Image();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (p == qRgb(0, 0, 0)) {
          black.emplace_back(x, y);
        } else {
          // Any third colour fails here, so the thread has to be drawn without smoothing.
          EXPECT_EQ(p, qRgb(255, 255, 255)) << x << "," << y;
        }
      }
    }
    return black;
  }
  // Sends one key press per character rather than setting the text, so that the field's own key
  // handling decides what gets in. The characters must be Latin-1: toLatin1() gives 0 for any
  // other.
  void TypeIntoAnswer(const QString& keys) {
    for (QChar c : keys) QTest::keyClick(form.Control<QLineEdit>("Edit5"), c.toLatin1());
  }
  // Turns each distance from the present position into arrow clicks, up for a positive one and
  // down for a negative one: from 100 to a length of 25 is -75, so 75 clicks down. The targets
  // must lie within the spinners' ranges, as a click at the end of a range changes nothing.
  void RunToTheEnd(int amplitude, int length, int swings) {
    Click(form.Control<form::UpDown>("UpDown2"), length - form.Control<form::UpDown>("UpDown2")->Position());
    Click(form.Control<form::UpDown>("UpDown3"), swings - form.Control<form::UpDown>("UpDown3")->Position());
    Click(form.Control<form::UpDown>("UpDown1"), amplitude - form.Control<form::UpDown>("UpDown1")->Position());
    StartAndRunToTheEnd();
  }
};

TEST_F(Form, AtRestTheThreadIsAOnePixelVerticalLine) {
  const std::vector<QPoint> black = Thread();
  // Rows 50 to 550, both included: 100 cm at 5 pixels a centimetre is 500 pixels, and the end
  // pixel makes 501.
  ASSERT_EQ(black.size(), 501u);
  EXPECT_EQ(black.front(), QPoint(100, 50));
  EXPECT_EQ(black.back(), QPoint(100, 550));
  for (const QPoint& p : black) EXPECT_EQ(p.x(), 100);
  // The ball hangs centred on the thread's end: x is 100 + 18 - 13 and y is 550 + 64 - 13, from
  // the canvas's place in the window (18, 64) and half of the ball's 27 pixels.
  EXPECT_EQ(PictureGeometry("Img_ball").topLeft(), QPoint(105, 601));
  EXPECT_EQ(PictureGeometry("Img_ten").topLeft(), QPoint(101, 640));
}

TEST_F(Form, SpinnersMoveThePendulumAndShowTheirValue) {
  Click(form.Control<form::UpDown>("UpDown1"), 5);
  EXPECT_EQ(form.Control<QLineEdit>("Edit1")->text(), "5");
  std::vector<QPoint> black = Thread();
  EXPECT_EQ(black.front(), QPoint(100, 50));
  // The amplitude is drawn at 10 pixels a centimetre, so 5 cm moves the end to x = 150. The thread
  // keeps its 500 pixels, so the end rises: the root of 500² - 50² is about 497, and 50 + 497 =
  // 547.
  EXPECT_EQ(black.back(), QPoint(150, 547));
  EXPECT_EQ(PictureGeometry("Img_ball").topLeft(), QPoint(155, 598));

  Click(form.Control<form::UpDown>("UpDown1"), 1);  // at the end of the range: nothing runs
  EXPECT_EQ(form.Control<QLineEdit>("Edit1")->text(), "5");

  form.Control<QLineEdit>("Edit2")->setFocus();
  // The arrow keys work in the read-only field as the spinner's arrows do: 75 presses bring 100
  // down to 25, the lowest length, and one more press below leaves it there.
  for (int i = 0; i < 75; ++i) QTest::keyClick(form.Control<QLineEdit>("Edit2"), Qt::Key_Down);
  EXPECT_EQ(form.Control<QLineEdit>("Edit2")->text(), "25");
  EXPECT_EQ(form.Control<form::UpDown>("UpDown2")->Position(), 25);
  black = Thread();
  // A thread of 25 cm is 125 pixels long; the root of 125² - 50² is about 115, so the end lies at
  // y = 165.
  EXPECT_EQ(black.back(), QPoint(150, 165));
  QTest::keyClick(form.Control<QLineEdit>("Edit2"), Qt::Key_Down);
  EXPECT_EQ(form.Control<QLineEdit>("Edit2")->text(), "25");
  QTest::keyClick(form.Control<QLineEdit>("Edit2"), Qt::Key_Up);
  EXPECT_EQ(form.Control<QLineEdit>("Edit2")->text(), "26");

  form.Control<QLineEdit>("Edit3")->setFocus();
  QTest::keyClick(form.Control<QLineEdit>("Edit3"), Qt::Key_Up);
  EXPECT_EQ(form.Lab().State().swingCount, 11);
  QTest::keyClick(form.Control<QLineEdit>("Edit3"), Qt::Key_A);
  EXPECT_EQ(form.Control<QLineEdit>("Edit3")->text(), "11") << "the display field is read-only";

  Click(form.Control<form::UpDown>("UpDown1"), -5);
  black = Thread();
  // The length is still 26 from the key presses above: 50 + 26 × 5 = 180.
  EXPECT_EQ(black.back(), QPoint(100, 180)) << "hanging straight down at 26 cm";
}

TEST_F(Form, SettingASpinnerFromCodeRunsNoHandler) {
  Click(form.Control<form::UpDown>("UpDown1"), 3);
  const auto before = Thread();
  // SetPosition changes the number and its field but does not tell the laboratory: the canvas and
  // amplitudePx stay at the 3 cm clicked before, which is 30 pixels. Code that wants the pendulum
  // to follow can't rely on SetPosition alone.
  form.Control<form::UpDown>("UpDown1")->SetPosition(1);
  EXPECT_EQ(form.Control<QLineEdit>("Edit1")->text(), "1");
  EXPECT_EQ(Thread(), before);
  EXPECT_EQ(form.Lab().State().amplitudePx, 30);
}

TEST_F(Form, ASpinnerIsASpinButtonToScreenReaders) {
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(form.Control<form::UpDown>("UpDown1"));
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->role(), QAccessible::SpinBox);
  EXPECT_EQ(a11y->text(QAccessible::Name), QString::fromUtf8("Изменить амплитуду"));
  QAccessibleValueInterface* value = a11y->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 0);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 5);
  // Unlike SetPosition, a value set through the accessibility interface has to reach the
  // laboratory, so the canvas is checked as well as the field.
  value->setCurrentValue(3);  // as the user would: the handler runs
  EXPECT_EQ(form.Control<QLineEdit>("Edit1")->text(), "3");
  EXPECT_EQ(Thread().back(), QPoint(130, 549));
  value->setCurrentValue(9);
  EXPECT_EQ(form.Control<QLineEdit>("Edit1")->text(), "5") << "kept within the range";
  QTest::mouseClick(form.Control<QPushButton>("Btn_pusk"), Qt::LeftButton);
  // The spinner has to refuse the value itself: this call comes through the accessibility
  // interface, not through a mouse or key event that a disabled widget would not get.
  value->setCurrentValue(1);
  EXPECT_EQ(form.Control<QLineEdit>("Edit1")->text(), "5") << "no change during a run";
  EXPECT_EQ(form.Lab().State().amplitudePx, 50);
}

// The ranges and first positions, in the window's own numbers, as the
// spinners and their fields show them and screen readers hear them.
TEST_F(Form, EachSpinnerHasItsRangeAndFirstPosition) {
  const struct {
    const char* spinner;
    const char* field;
    int minimum, maximum, start;
  } kSpinners[] = {
      {"UpDown1", "Edit1", 0, 5, 0},
      {"UpDown2", "Edit2", 25, 100, 100},
      {"UpDown3", "Edit3", 5, 50, 10},
  };
  for (const auto& row : kSpinners) {
    SCOPED_TRACE(row.spinner);
    // The spinner and its accessibility interface are asked separately, so that the two can't
    // drift apart unnoticed.
    auto* spinner = form.Control<form::UpDown>(row.spinner);
    EXPECT_EQ(spinner->Minimum(), row.minimum);
    EXPECT_EQ(spinner->Maximum(), row.maximum);
    EXPECT_EQ(spinner->Position(), row.start);
    EXPECT_EQ(form.Control<QLineEdit>(row.field)->text(), QString::number(row.start));
    QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(spinner)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), row.minimum);
    EXPECT_EQ(value->maximumValue().toInt(), row.maximum);
  }
}

TEST_F(Form, TheExitButtonClosesTheWindow) {
  // click() runs the button's handler before it returns, so the window is already hidden at the
  // next line.
  form.Control<QPushButton>("SpeedButton2")->click();
  EXPECT_FALSE(form.isVisible());
}

// The two timers tick on the real clock: made quick here, so as not to wait
// for them.
TEST_F(Form, TheTimersShowTheRunningTimeAndBlinkThePrompt) {
  form.Control<QTimer>("Timer1")->setInterval(1);
  form.Control<QTimer>("Timer2")->setInterval(1);
  Click(form.Control<form::UpDown>("UpDown1"), 1);  // steps of 0,1002 s
  QTest::mouseClick(form.Control<QPushButton>("Btn_pusk"), Qt::LeftButton);
  // Nine deadlines fall within the second, as 9 × 0,1002 is 0,9018 s and the tenth would be at
  // 1,002 s. The first step was drawn at the click itself, so the tenth step is now on show.
  ASSERT_EQ(clock.Advance(1s), 9);
  // qWaitFor runs the event loop, which lets the real Timer1 tick and write the field. The run
  // stays at its tenth step meanwhile, as nothing moves the virtual clock.
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.Control<QLineEdit>("Edit4")->text() == "1,00"; }))
      << "the time of the step shown: 10 × 0,1002 s";

  clock.RunOut();
  const auto prompt = [&] { return form.Control<QLabel>("Label3")->palette().color(QPalette::WindowText); };
  const QColor navy(lab::kNavy.red, lab::kNavy.green, lab::kNavy.blue);
  const QColor green(lab::kGreen.red, lab::kGreen.green, lab::kGreen.blue);
  // Checked before the event loop runs again, so the blink timer can't have changed the colour
  // yet. The two waits after it then see one whole blink, to green and back.
  ASSERT_EQ(prompt(), navy);
  EXPECT_TRUE(QTest::qWaitFor([&] { return prompt() == green; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return prompt() == navy; }));
}

TEST_F(Form, EscapeClosesTheWindowFromAnyControl) {
  for (const char* name : {"Edit1", "Edit4", "ScrollBox1", "UpDown2", "Btn_pusk", "SpeedButton2", "Form1"}) {
    // Escape closes the window, so each control gets a new one. The clock is declared before the
    // window that refers to it and is therefore destroyed after it.
    formtest::VirtualClock otherClock;
    TForm1 other(otherClock);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // findChild looks only among the descendants, so the window itself has to be chosen by hand.
    // The std::string makes this a comparison of the text and not of two pointers.
    QWidget* target = name == std::string("Form1") ? &other : other.findChild<QWidget*>(name);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(other.isVisible()) << name;
  }
}

TEST_F(Form, ARunEndsWithTheWholeTimeAndTheAnswerIsJudged) {
  // The bob moves 2 pixels a step. An amplitude of 50 pixels makes 200 pixels an oscillation, so
  // 100 steps, and 5 oscillations take 500.
  RunToTheEnd(5, 25, 5);  // 500 steps of 10 ms
  EXPECT_EQ(form.Control<QLineEdit>("Edit4")->text(), "5,01");
  EXPECT_TRUE(form.Control<QLabel>("Label3")->isVisible());
  EXPECT_TRUE(form.Control<QTimer>("Timer2")->isActive());
  EXPECT_FALSE(form.Control<QTimer>("Timer1")->isActive());
  // After a run the settings and the start button stay locked until the reset further down, so the
  // time shown and the answer belong to the same settings.
  EXPECT_FALSE(form.Control<QPushButton>("Btn_pusk")->isEnabled());
  EXPECT_FALSE(form.Control<form::UpDown>("UpDown1")->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), form.Control<QLineEdit>("Edit5"));
  EXPECT_EQ(Thread().back(), QPoint(150, 165)) << "back at the right end with its thread";

  // The letter, the minus, the second point and the space are dropped, and the point becomes a
  // comma: "9,82" is left.
  TypeIntoAnswer("a-9..8 2");
  EXPECT_EQ(form.Control<QLineEdit>("Edit5")->text(), "9,82");
  QTest::mouseClick(form.Control<QPushButton>("Btn_prov"), Qt::LeftButton);
  EXPECT_EQ(form.Control<QLabel>("Lbl_vern")->text(), QString::fromUtf8("Верно!!!"));
  EXPECT_FALSE(form.Control<QLineEdit>("Edit6")->isVisible());

  // Two characters go and a 7 comes, so the field reads "9,7", a wrong answer. The right one then
  // appears in Edit6.
  QTest::keyClick(form.Control<QLineEdit>("Edit5"), Qt::Key_Backspace);
  QTest::keyClick(form.Control<QLineEdit>("Edit5"), Qt::Key_Backspace);
  TypeIntoAnswer("7");
  QTest::mouseClick(form.Control<QPushButton>("Btn_prov"), Qt::LeftButton);
  EXPECT_EQ(form.Control<QLabel>("Lbl_vern")->text(), QString::fromUtf8("Верное решение здесь :"));
  EXPECT_TRUE(form.Control<QLineEdit>("Edit6")->isVisible());
  EXPECT_EQ(form.Control<QLineEdit>("Edit6")->text(), "9,82");

  QTest::mouseClick(form.Control<QPushButton>("Btn_sbros"), Qt::LeftButton);
  EXPECT_EQ(form.Control<QLineEdit>("Edit4")->text(), "0");
  EXPECT_FALSE(form.Control<QLineEdit>("Edit6")->isVisible());
  EXPECT_FALSE(form.Control<QTimer>("Timer2")->isActive());
  EXPECT_TRUE(form.Control<QPushButton>("Btn_pusk")->isEnabled());
  EXPECT_FALSE(form.Control<QPushButton>("Btn_prov")->isEnabled());
  EXPECT_EQ(form.Control<QLineEdit>("Edit1")->text(), "0");
}

// The window keeps the laboratory's deadlines as they are: each step is woken
// on the clock when its time has come, not before, and the run ends on the
// clock when its whole time has passed.
TEST_F(Form, EachStepIsWokenOnTheClockAtItsDeadline) {
  Click(form.Control<form::UpDown>("UpDown1"), 1);  // 100 cm, 10 oscillations: 200 steps of 0,1002 s
  // The laboratory gives the step in seconds as a double. The cast cuts it to whole nanoseconds, a
  // loss that the margins of 1 µs and 1 ms below cover.
  const auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::duration<double>(form.Lab().State().stepTime));
  QTest::mouseClick(form.Control<QPushButton>("Btn_pusk"), Qt::LeftButton);
  // The bob starts at 110 and the first step takes it 2 pixels to 108 at the click, without
  // waiting for the clock. The 18 and the 13 turn the canvas position into the ball's left edge in
  // the window.
  EXPECT_EQ(PictureGeometry("Img_ball").x(), 108 + 18 - 13) << "the first step is drawn at the start";
  EXPECT_EQ(clock.Advance(step - 1us), 0) << "not before its time";
  EXPECT_EQ(clock.Advance(2us), 1);
  EXPECT_EQ(PictureGeometry("Img_ball").x(), 106 + 18 - 13);
  // The clock stood 1 µs past the first deadline; this brings it to just under 1 ms before the
  // 200th, so the deadlines 2 to 199 pass, which is 198.
  EXPECT_EQ(clock.Advance(199 * step - 1ms), 198);
  EXPECT_FALSE(form.Control<QLineEdit>("Edit5")->isEnabled()) << "still running";
  EXPECT_EQ(clock.Advance(2ms), 1);
  EXPECT_TRUE(form.Control<QLineEdit>("Edit5")->isEnabled()) << "ended with the 200th step";
  EXPECT_EQ(form.Control<QLineEdit>("Edit4")->text(), "20,04");
  EXPECT_FALSE(clock.WakePending());
}

TEST_F(Form, ResetDuringARunStopsAtOnce) {
  Click(form.Control<form::UpDown>("UpDown1"), 2);
  QTest::mouseClick(form.Control<QPushButton>("Btn_pusk"), Qt::LeftButton);
  // At least one step must have come, or the reset would have no movement to undo.
  ASSERT_GT(clock.Advance(120ms), 0);  // steps of 50 ms
  QTest::mouseClick(form.Control<QPushButton>("Btn_sbros"), Qt::LeftButton);
  EXPECT_EQ(form.Control<QLineEdit>("Edit4")->text(), "0");
  const auto atRest = Thread();
  // The reset takes the amplitude back to 0 too, so the thread hangs straight down instead of
  // returning to the 2 cm set before.
  EXPECT_EQ(atRest.back(), QPoint(100, 550));
  EXPECT_FALSE(clock.WakePending()) << "the next step is called off";
  EXPECT_EQ(clock.Advance(1min), 0);
  EXPECT_EQ(Thread(), atRest) << "no step after the reset";
  EXPECT_EQ(form.Control<QLineEdit>("Edit4")->text(), "0");
}

TEST_F(Form, TheAnswerFieldRefusesTheClipboardShortcuts) {
  RunToTheEnd(5, 25, 5);
  // Letters can't be typed into the field, so "abc" in it could only have come from the clipboard.
  QApplication::clipboard()->setText("abc");
  QTest::keyClick(form.Control<QLineEdit>("Edit5"), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(form.Control<QLineEdit>("Edit5")->text(), "");
  TypeIntoAnswer("9,8");
  form.Control<QLineEdit>("Edit5")->selectAll();
  // With the whole text selected a cut would empty the field, so the unchanged text shows that the
  // shortcut did nothing.
  QTest::keyClick(form.Control<QLineEdit>("Edit5"), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(form.Control<QLineEdit>("Edit5")->text(), "9,8");
}

// A pasted text that is no number: conversion_error_test.cpp.
TEST_F(Form, AnEmptyAnswerIsReportedInAMessageBox) {
  // The check button is enabled in a new window, so no run is needed. The click has to return
  // while the box is still open: a box run by its own event loop would hold the test here.
  QTest::mouseClick(form.Control<QPushButton>("Btn_prov"), Qt::LeftButton);
  QMessageBox* box = MessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QString::fromUtf8("Не введен результат!!!"));
  EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
  EXPECT_TRUE(box->isModal());
  box->button(QMessageBox::Ok)->click();
  EXPECT_EQ(MessageBox(), nullptr);
}

TEST_F(Form, ClosingDuringARunEndsIt) {
  Click(form.Control<form::UpDown>("UpDown1"), 2);
  QTest::mouseClick(form.Control<QPushButton>("Btn_pusk"), Qt::LeftButton);
  ASSERT_GT(clock.Advance(120ms), 0);  // steps of 50 ms
  form.close();
  EXPECT_EQ(form.Lab().State().running, 0);
  EXPECT_FALSE(clock.WakePending()) << "the next step is called off";
  // Closing stops the bob where it is and doesn't bring it back to rest, so the position is kept
  // for comparison after a minute on the clock.
  const int bobX = form.Lab().State().bobX;
  EXPECT_EQ(clock.Advance(1min), 0);
  EXPECT_EQ(form.Lab().State().bobX, bobX);
}

}  // namespace
