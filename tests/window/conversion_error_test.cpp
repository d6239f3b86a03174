// A pasted answer that is no number, through the real window: the error
// that ends the check reaches the message box, which shows the whole text as
// it was pasted, as plain text and control characters as their pictures; the
// check judges nothing, and the next one goes on.

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include "tests/window/form_fixture.h"
#include "tests/window/qt_printers.h"
#include "window/unit1.h"

namespace {

class ConversionError : public formtest::FormFixture {
 protected:
  // The controls the tests go through are there, so that a missing one fails
  // instead of crashing.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FormFixture::SetUp());
    for (const char* name : {"UpDown1", "UpDown2", "UpDown3"}) ASSERT_NE(form.Control(name), nullptr) << name;
    for (const char* name : {"Btn_pusk", "Btn_prov"}) ASSERT_NE(form.Control<QPushButton>(name), nullptr) << name;
    ASSERT_NE(form.Control<QLineEdit>("Edit5"), nullptr);
    ASSERT_NE(form.Control<QLabel>("Lbl_vern"), nullptr);
  }
  // As a screen reader sets a spinner: the handler runs.
  void SetSpinner(const char* name, int position) {
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(form.Control<QWidget>(name));
    ASSERT_NE(a11y, nullptr) << name;
    ASSERT_NE(a11y->valueInterface(), nullptr) << name;
    a11y->valueInterface()->setCurrentValue(position);
  }
  // The shortest run (25 cm, 5 oscillations, about 5 s) opens the answer field.
  void RunToTheEnd() {
    SetSpinner("UpDown2", 25);
    SetSpinner("UpDown3", 5);
    SetSpinner("UpDown1", 5);
    StartAndRunToTheEnd();
  }
  // Over the whole field, through its context menu's Paste, which the key
  // filter does not see.
  void Paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    auto* field = form.Control<QLineEdit>("Edit5");
    field->selectAll();
    const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    // Qt's own item, untranslated here: the tests load no translation.
    QAction* paste = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->text().startsWith(QLatin1String("&Paste"))) paste = action;
    }
    ASSERT_NE(paste, nullptr);
    ASSERT_TRUE(paste->isEnabled());
    paste->trigger();
  }
};

TEST_F(ConversionError, TheBoxShowsTheWholePastedText) {
  ASSERT_NO_FATAL_FAILURE(RunToTheEnd());
  const QString nearlyRight = QStringLiteral("982") + QString(500, u'0') + QStringLiteral("E-502");
  struct Case {
    QString pasted;
    QString shown;
  };
  const Case cases[] = {
      {QStringLiteral("<b>abc</b>"), QStringLiteral("<b>abc</b>")},  // never markup
      {QStringLiteral("9,8") + QChar(u'\0') + QStringLiteral("2"), QStringLiteral("9,8␀2")},
      {QStringLiteral("\t9,8\x7f"), QStringLiteral("␉9,8␡")},
      {QStringLiteral("9,8\r\n"), QStringLiteral("9,8␍␊")},
      // 9,82 if the digit left over in the exponent were ignored
      {nearlyRight + u'0', nearlyRight + u'0'},
  };
  for (const Case& c : cases) {
    Paste(c.pasted);
    ASSERT_EQ(form.Control<QLineEdit>("Edit5")->text(), c.pasted) << "the field holds what was pasted";
    QTest::mouseClick(form.Control<QPushButton>("Btn_prov"), Qt::LeftButton);
    QMessageBox* box = MessageBox();
    ASSERT_NE(box, nullptr) << c.shown.toStdString();
    EXPECT_EQ(box->text(), QStringLiteral("'") + c.shown + QStringLiteral("' is not a valid floating point value"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.Control<QLabel>("Lbl_vern")->text(), QString()) << "nothing judged";
    box->button(QMessageBox::Ok)->click();
    ASSERT_EQ(MessageBox(), nullptr);
  }

  Paste(nearlyRight);
  QTest::mouseClick(form.Control<QPushButton>("Btn_prov"), Qt::LeftButton);
  EXPECT_EQ(MessageBox(), nullptr);
  EXPECT_EQ(form.Control<QLabel>("Lbl_vern")->text(), QStringLiteral("Верно!!!"));
}

}  // namespace
