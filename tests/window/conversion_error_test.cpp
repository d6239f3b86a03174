// A pasted answer that is no number, through the real window: the error box
// shows the whole text as it was pasted, control characters as their
// pictures, and the check judges nothing.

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

#include "window/unit1.h"

// Readable failures: gtest would print a QString as its UTF-16 units.
static void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

class ConversionError : public testing::Test {
 protected:
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  void TearDown() override { CloseMessageBoxes(); }

  template <typename T>
  T* Control(const char* name) {
    T* control = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  // As a screen reader sets a spinner: the handler runs.
  void SetSpinner(const char* name, int position) {
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(Control<QWidget>(name));
    ASSERT_NE(a11y, nullptr) << name;
    ASSERT_NE(a11y->valueInterface(), nullptr) << name;
    a11y->valueInterface()->setCurrentValue(position);
  }
  // The shortest run (25 cm, 5 oscillations, about 5 s) opens the answer field.
  void RunToTheEnd() {
    SetSpinner("UpDown2", 25);
    SetSpinner("UpDown3", 5);
    SetSpinner("UpDown1", 5);
    QTest::mouseClick(Control<QPushButton>("Btn_pusk"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Control<QLineEdit>("Edit5")->isEnabled(); }, 60000));
  }
  // Over the whole field, through its context menu's Paste, which the key
  // filter does not see.
  void Paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    auto* field = Control<QLineEdit>("Edit5");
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
  QMessageBox* MessageBox() const {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    }
    return nullptr;
  }
  void CloseMessageBoxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(w)) w->close();
    }
  }

  TForm1 form;
};

TEST_F(ConversionError, TheBoxShowsTheWholePastedText) {
  ASSERT_NO_FATAL_FAILURE(RunToTheEnd());
  const QString nearlyRight = QStringLiteral("982") + QString(500, u'0') + QStringLiteral("E-502");
  struct Case {
    QString pasted;
    QString shown;
  };
  const Case cases[] = {
      {QStringLiteral("9,8") + QChar(u'\0') + QStringLiteral("2"), QStringLiteral("9,8␀2")},
      {QStringLiteral("\t9,8\x7f"), QStringLiteral("␉9,8␡")},
      {QStringLiteral("9,8\r\n"), QStringLiteral("9,8␍␊")},
      // 9,82 if the digit left over in the exponent were ignored
      {nearlyRight + u'0', nearlyRight + u'0'},
  };
  for (const Case& c : cases) {
    Paste(c.pasted);
    ASSERT_EQ(Control<QLineEdit>("Edit5")->text(), c.pasted) << "the field holds what was pasted";
    QTest::mouseClick(Control<QPushButton>("Btn_prov"), Qt::LeftButton);
    QMessageBox* box = MessageBox();
    ASSERT_NE(box, nullptr) << c.shown.toStdString();
    EXPECT_EQ(box->text(), QStringLiteral("'") + c.shown + QStringLiteral("' is not a valid floating point value"));
    EXPECT_EQ(Control<QLabel>("Lbl_vern")->text(), QString()) << "nothing judged";
    box->button(QMessageBox::Ok)->click();
    ASSERT_EQ(MessageBox(), nullptr);
  }

  Paste(nearlyRight);
  QTest::mouseClick(Control<QPushButton>("Btn_prov"), Qt::LeftButton);
  EXPECT_EQ(MessageBox(), nullptr);
  EXPECT_EQ(Control<QLabel>("Lbl_vern")->text(), QStringLiteral("Верно!!!"));
}

}  // namespace
