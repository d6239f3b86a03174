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
#include "window/pendulum_scene.h"
#include "window/scene_picture.h"
#include "window/up_down.h"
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

  // The pendulum's scene, and where one of its pictures lies in the window.
  form::PendulumScene* Scene() const { return form.Control<form::PendulumScene>("Img_nit"); }
  QRect PictureGeometry(const char* name) const {
    return form.Control<form::ScenePicture>(name)->Geometry(Scene()->Scale());
  }
  // Where a control of the layout lies in the window: a widget's geometry,
  // a picture's place, the thread area within the scene.
  QRect Geometry(const char* name) const {
    if (form.Control<form::ScenePicture>(name)) return PictureGeometry(name);
    if (form.Control(name) == Scene()) return Scene()->ThreadAreaGeometry();
    return form.Control(name)->geometry();
  }

  VirtualClock clock;
  TForm1 form{clock};
};

}  // namespace formtest
