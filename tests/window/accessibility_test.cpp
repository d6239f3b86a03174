// What screen readers are given, on the offscreen platform: the window's
// role, clean names, what the laboratory tells them, and a scroll bar that
// shows on the white page (instructions_test.cpp has the instructions' text).

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "lab/laboratory.h"
#include "tests/window/form_fixture.h"
#include "window/announcement.h"
#include "window/up_down.h"
#include "window/unit1.h"

namespace {

class Accessibility : public formtest::FormFixture {
 protected:
  QAccessibleInterface* Of(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }
};

TEST_F(Accessibility, TheWindowIsAFrameAndTheVerdictALabelNamedByItsText) {
  EXPECT_EQ(Of(&form)->role(), QAccessible::Window);
  QAccessibleInterface* verdict = Of(form.Control("Lbl_vern"));
  EXPECT_EQ(verdict->role(), QAccessible::StaticText);
  EXPECT_EQ(verdict->text(QAccessible::Name), "");
  EXPECT_EQ(verdict->text(QAccessible::Description), QString::fromUtf8("Результат проверки"));
  form.Control<QLabel>("Lbl_vern")->setText(QString::fromUtf8("Верно!!!"));
  EXPECT_EQ(verdict->text(QAccessible::Name), QString::fromUtf8("Верно!!!"));
}

// Counts the times a widget is shown: a screen reader hears a notification
// each time it appears.
class ShowCounter : public QObject {
 public:
  explicit ShowCounter(QWidget* watched) { watched->installEventFilter(this); }
  int shown = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shown;
    return false;
  }
};

TEST_F(Accessibility, WhatTheLaboratoryTellsIsANotificationShownAnewEachTime) {
  auto* news = form.findChild<form::Announcement*>(QStringLiteral("Announcement"), Qt::FindDirectChildrenOnly);
  ASSERT_NE(news, nullptr);
  QAccessibleInterface* told = Of(news);
  EXPECT_EQ(told->role(), QAccessible::Notification);
  EXPECT_FALSE(told->state().focusable) << "it never takes the focus";
  ShowCounter counter(news);
  QWidget* focused = form.Control("UpDown1");
  focused->setFocus();
  for (int reset = 1; reset <= 2; ++reset) {
    form.Lab().Btn_sbrosClick();
    EXPECT_EQ(counter.shown, reset) << "the same news twice is told twice";
    EXPECT_EQ(told->text(QAccessible::Name), QString::fromUtf8(lab::kResetDone.data()));
    EXPECT_TRUE(news->isVisible());
  }
  EXPECT_EQ(QApplication::focusWidget(), focused);
  EXPECT_TRUE(news->size().isEmpty()) << "it has nothing to show";
}

// The spinner's changes in a burst are told once it has been quiet a moment.
bool Settled(form::UpDown* spinner) {
  const QTimer* settle = spinner->findChild<QTimer*>();
  return QTest::qWaitFor([&] { return !settle->isActive(); }, 5000);
}

// A spinner's read-only field answers Up and Down, and tells the new value,
// which a screen reader would not read from the field; the spinner itself
// reports its value and tells nothing more.
TEST_F(Accessibility, AStepFromTheSpinnersFieldTellsTheNewValue) {
  auto* spinner = form.Control<form::UpDown>("UpDown2");
  auto* news = spinner->findChild<form::Announcement*>();
  ASSERT_NE(news, nullptr);
  ShowCounter counter(news);
  QLineEdit* field = form.Control<QLineEdit>("Edit2");
  field->setFocus();
  struct Step {
    Qt::Key key;
    int shown;
    const char* told;
  };
  for (const Step& step : {Step{Qt::Key_Down, 1, "99"}, Step{Qt::Key_Up, 2, "100"},
                           Step{Qt::Key_Up, 3, "Наибольшее значение 100"} /* the end of the range */}) {
    QTest::keyClick(field, step.key);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.shown >= step.shown; }, 5000)) << step.told;
    EXPECT_EQ(counter.shown, step.shown) << step.told;
    EXPECT_EQ(Of(news)->text(QAccessible::Name), QString::fromUtf8(step.told));
  }
  EXPECT_EQ(QApplication::focusWidget(), field);
  ASSERT_TRUE(Settled(spinner));
  spinner->setFocus();
  QTest::keyClick(spinner, Qt::Key_Down);
  EXPECT_EQ(field->text(), "99");
  ASSERT_TRUE(Settled(spinner));
  EXPECT_EQ(counter.shown, 3) << "on the spinner its own value change is heard";
}

// A held key, or keys pressed in quick succession: the first value at once,
// then nothing until the burst settles, then its last value once.
TEST_F(Accessibility, ABurstOfStepsIsToldAtItsStartAndOnceSettled) {
  auto* spinner = form.Control<form::UpDown>("UpDown2");
  auto* news = spinner->findChild<form::Announcement*>();
  ShowCounter counter(news);
  QLineEdit* field = form.Control<QLineEdit>("Edit2");
  field->setFocus();
  for (int i = 0; i < 47; ++i) {
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), /*autorep=*/i > 0);
    QApplication::sendEvent(field, &held);
  }
  EXPECT_EQ(field->text(), "53") << "every step is shown";
  EXPECT_EQ(counter.shown, 1) << "the first step is told at once, the rest wait";
  EXPECT_EQ(Of(news)->text(QAccessible::Name), "99");
  ASSERT_TRUE(Settled(spinner));
  EXPECT_EQ(counter.shown, 2);
  EXPECT_EQ(Of(news)->text(QAccessible::Name), "53") << "the settled value";
  // Into the limit: the limit is told, and no value after it.
  for (int i = 0; i < 40; ++i) {
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), /*autorep=*/true);
    QApplication::sendEvent(field, &held);
  }
  ASSERT_TRUE(Settled(spinner));
  EXPECT_EQ(Of(news)->text(QAccessible::Name), QString::fromUtf8("Наименьшее значение 25"));
  EXPECT_EQ(counter.shown, 4) << "the start of the burst and the limit";
}

// A press at the end of a spinner's range changes nothing and tells the
// limit: once while a key or an arrow is held, again at the next press.
TEST_F(Accessibility, APressAtTheEndOfTheRangeTellsTheLimit) {
  struct Case {
    const char* spinner;
    int at;
    Qt::Key key;
    const char* told;
  };
  for (const Case& c : {Case{"UpDown1", 0, Qt::Key_Down, "Наименьшее значение 0"},
                        Case{"UpDown2", 100, Qt::Key_Up, "Наибольшее значение 100"},
                        Case{"UpDown3", 5, Qt::Key_Down, "Наименьшее значение 5"},
                        Case{"UpDown3", 50, Qt::Key_Up, "Наибольшее значение 50"}}) {
    SCOPED_TRACE(c.told);
    auto* spinner = form.Control<form::UpDown>(c.spinner);
    spinner->SetPosition(c.at);
    const QString told = QString::fromUtf8(c.told);
    auto* news = spinner->findChild<form::Announcement*>();
    ShowCounter counter(news);
    spinner->setFocus();
    const int position = spinner->Position();
    QTest::keyClick(spinner, c.key);
    EXPECT_EQ(counter.shown, 1);
    EXPECT_EQ(Of(news)->text(QAccessible::Name), told);
    for (int repeat = 0; repeat < 5; ++repeat) {
      QKeyEvent held(QEvent::KeyPress, c.key, Qt::NoModifier, QString(), /*autorep=*/true);
      QApplication::sendEvent(spinner, &held);
    }
    EXPECT_EQ(counter.shown, 1) << "a held key is told once";
    QTest::keyClick(spinner, c.key);
    EXPECT_EQ(counter.shown, 2) << "a new press is told again";
    QTest::mouseClick(Arrow(spinner, c.key == Qt::Key_Up ? Qt::UpArrow : Qt::DownArrow), Qt::LeftButton);
    EXPECT_EQ(counter.shown, 3) << "a click on the arrow too";
    EXPECT_EQ(spinner->Position(), position) << "nothing changes";
  }
}

// What is told leaves every pixel of the window as it was.
TEST_F(Accessibility, TellingChangesNoPixel) {
  const QList<form::Announcement*> all = form.findChildren<form::Announcement*>();
  ASSERT_EQ(all.size(), 4) << "the laboratory's and each spinner's";
  const QImage before = form.grab().toImage();
  for (form::Announcement* news : all) {
    news->Announce(QString::fromUtf8("Маятник остановлен. Время колебаний, с : 100,20. Введите результат"));
  }
  QApplication::processEvents();
  EXPECT_TRUE(form.grab().toImage() == before);
  for (form::Announcement* news : all) {
    EXPECT_NE(form.childAt(news->mapTo(&form, QPoint(0, 0))), news) << "it takes no click";
  }
}

// What a screen reader reads as a field's line: the text of the runs of
// text attributes from the start to the end of the text, joined where they
// are in the same language, as Orca walks them.
QString LineAsRead(QAccessibleTextInterface* text) {
  int joinedEnd = 0;
  for (int offset = 0; offset < text->characterCount();) {
    int start = -1;
    int end = -1;
    text->attributes(offset, &start, &end);
    if (start < 0 || end < 0) return QStringLiteral("<no run at %1>").arg(offset);
    joinedEnd = end;
    offset = std::max(end, offset + 1);
  }
  return text->text(0, joinedEnd);
}

// A field reached by Tab is read whole, nothing said selected; its value
// and where the caret stands are told as it shows them.
TEST_F(Accessibility, AFieldIsReadWholeWithNothingSelected) {
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  auto* field = form.Control<QLineEdit>("Edit6");
  field->show();
  QAccessibleTextInterface* text = Of(field)->textInterface();
  ASSERT_NE(text, nullptr);
  for (const char* value : {"100", "10", "1", "14,17", "9,82", ""}) {
    SCOPED_TRACE(value);
    field->setText(QString::fromUtf8(value));
    EXPECT_EQ(LineAsRead(text), QString::fromUtf8(value));
    EXPECT_EQ(Of(field)->text(QAccessible::Value), QString::fromUtf8(value));
    EXPECT_EQ(text->characterCount(), static_cast<int>(strlen(value)));
  }
  // Tab into each field of the spinners: the caret after the value, nothing selected.
  form.Control<QWidget>("UpDown1")->setFocus(Qt::TabFocusReason);
  for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"}) {
    SCOPED_TRACE(name);
    auto* box = form.Control<QLineEdit>(name);
    box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(box->hasFocus());
    QAccessibleTextInterface* boxText = Of(box)->textInterface();
    EXPECT_EQ(boxText->selectionCount(), 0);
    EXPECT_EQ(boxText->cursorPosition(), box->text().size());
    EXPECT_EQ(LineAsRead(boxText), box->text());
    EXPECT_TRUE(Of(box)->state().readOnly);
    EXPECT_EQ(Of(box)->editableTextInterface(), nullptr) << "a read-only field takes no text";
  }
  // What the pupil selects is told as selected.
  auto* two = form.Control<QLineEdit>("Edit2");
  two->setSelection(1, 2);
  int start = -1;
  int end = -1;
  Of(two)->textInterface()->selection(0, &start, &end);
  EXPECT_EQ(Of(two)->textInterface()->selectionCount(), 1);
  EXPECT_EQ(std::pair(start, end), std::pair(1, 3));
}

// The answer field takes text from a screen reader as from the keyboard.
TEST_F(Accessibility, TheAnswerFieldIsEditedThroughItsInterface) {
  auto* answer = form.Control<QLineEdit>("Edit5");
  answer->setEnabled(true);
  QAccessibleInterface* field = Of(answer);
  EXPECT_EQ(field->role(), QAccessible::EditableText);
  EXPECT_TRUE(field->state().editable);
  QAccessibleEditableTextInterface* editable = field->editableTextInterface();
  ASSERT_NE(editable, nullptr);
  editable->insertText(0, QStringLiteral("9,82"));
  EXPECT_EQ(answer->text(), "9,82");
  editable->replaceText(2, 4, QStringLiteral("7"));
  EXPECT_EQ(answer->text(), "9,7");
  editable->deleteText(0, 2);
  EXPECT_EQ(answer->text(), "7");
  const QRect first = field->textInterface()->characterRect(0);
  EXPECT_TRUE(QRect(answer->mapToGlobal(QPoint()), answer->size()).contains(first)) << "the character is in the box";
  EXPECT_EQ(field->textInterface()->offsetAtPoint(first.center()), 0);
}

TEST_F(Accessibility, LabelsAreNamedInCleanText) {
  for (QLabel* label : form.findChildren<QLabel*>()) {
    const QString name = Of(label)->text(QAccessible::Name);
    SCOPED_TRACE(label->objectName().toStdString() + ": " + name.toStdString());
    EXPECT_EQ(name, name.simplified()) << "no layout spaces or line breaks";
  }
  EXPECT_EQ(Of(form.Control("Label8"))->text(QAccessible::Name), QString::fromUtf8("Ускорение свободного падения :"));
  EXPECT_EQ(form.Control<QLabel>("Label8")->text(),
            QString::fromUtf8("Ускорение свободного \n                      падения                  : "))
      << "the window still lays it out as before";
}

double Luminance(QRgb c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

TEST_F(Accessibility, TheScrollBarThumbStandsOutOnTheWhitePage) {
  QScrollBar* bar = form.Control<QScrollArea>("ScrollBox1")->verticalScrollBar();
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.pageStep = bar->pageStep();
  option.singleStep = bar->singleStep();
  option.subControls = QStyle::SC_All;
  const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
  ASSERT_FALSE(thumb.isEmpty());
  const QImage image = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  int count = 0;
  for (int y = thumb.top() + 2; y <= thumb.bottom() - 2; ++y) {
    for (int x = thumb.left() + 2; x <= thumb.right() - 2; ++x) {
      sum += Luminance(image.pixel(x, y));
      ++count;
    }
  }
  ASSERT_GT(count, 0);
  const double contrast = 1.05 / (sum / count + 0.05);
  // Three to one: what a control's parts need against what they sit on.
  EXPECT_GE(contrast, 3.0) << "the thumb against white";
}

}  // namespace
