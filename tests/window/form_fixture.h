#pragma once
// The real window shown on the offscreen platform, for the window tests, on
// a virtual clock: the message boxes a test leaves open are closed after it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdlib>

#include "tests/window/qt_printers.h"
#include "tests/window/virtual_clock.h"
#include "window/controls.h"
#include "window/unit1.h"

namespace formtest {

class FormFixture : public testing::Test {
 protected:
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  // A box left open would stay on into the next test.
  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(w)) w->close();
    }
  }

  // The message box on the screen, if any.
  QMessageBox* MessageBox() const {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    }
    return nullptr;
  }
  QToolButton* Arrow(form::UpDown* spinner, Qt::ArrowType type) {
    for (QToolButton* b : spinner->findChildren<QToolButton*>()) {
      if (b->arrowType() == type) return b;
    }
    return nullptr;
  }
  // Clicks the spinner's up arrow `times` times, or its down arrow for a
  // negative number.
  void Click(form::UpDown* spinner, int times) {
    for (int i = 0; i < std::abs(times); ++i) {
      QTest::mouseClick(Arrow(spinner, times > 0 ? Qt::UpArrow : Qt::DownArrow), Qt::LeftButton);
    }
  }
  // Clicks "пуск" on the settings made and runs the clock to the run's end,
  // where the answer field opens.
  void StartAndRunToTheEnd() {
    QTest::mouseClick(form.Control<QPushButton>("Btn_pusk"), Qt::LeftButton);
    clock.RunOut();
    ASSERT_TRUE(form.Control<QLineEdit>("Edit5")->isEnabled());
  }

  VirtualClock clock;
  TForm1 form{clock};
};

}  // namespace formtest
