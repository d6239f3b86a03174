// The window as laid out: every control's place, text, font and first state,
// the stacking and the focus order, checked against the layout as drawn up.

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/window/form_fixture.h"
#include "window/unit1.h"

namespace {

// Keys for the fonts of the layout table; the font test maps them to pixel size, weight and slant.
// kSystemFont stands for the application's own font and has no entry in that map, so it must be
// dealt with before the lookup.
enum Font { kSystemFont, L, L24, L16, B, E };

// One control as it must be in a newly shown window, before any click. The rows of kLayout are
// used three times: for place and state, for the font, and, by their order alone, for the
// stacking, so a row moved within the table changes what is tested.
struct Expected {
  const char* name;
  // In window coordinates, as the fixture's Geometry() gives them. For Img_nit this is the thread
  // area within the scene, not the scene widget's own rectangle.
  QRect geometry;
  // An empty string is compared, unlike nullptr: Lbl_vern with "" must really show nothing.
  const char* text;  // nullptr: no text to compare
  Font font;
  QColor colour;  // invalid: not compared
  // Independent of enabled: Edit6 starts hidden but enabled, Edit5 visible but disabled.
  bool visible;
  bool enabled;
};

// A default QColor is invalid, which is how a row says that its colour is not compared.
const QColor kAny;
const QColor kNavy(0, 0, 128), kRed(255, 0, 0), kGreen(0, 128, 0);

// Bottom to top.
const Expected kLayout[] = {
    {"Shape1", {232, 544, 393, 121}, nullptr, kSystemFont, kAny, true, true},
    {"Shape2", {232, 2, 505, 60}, nullptr, kSystemFont, kAny, true, true},
    {"Label1", {96, 10, 127, 44}, "Лабораторная работа", L, kAny, true, true},
    {"Label2", {240, 10, 385, 41}, "\"Определение ускорения свободного падения при помощи нитяного маятника\"", L,
     kNavy, true, true},
    {"Label3", {236, 516, 427, 22}, "Введите результат с точностью до сотых долей", L, kNavy, false, true},
    {"Label8", {236, 548, 281, 44},
     "Ускорение свободного \n                      падения                  : ", L, kNavy, true, true},
    {"Label9", {436, 564, 58, 28}, "g, м/с", L24, kRed, true, true},
    {"Label10", {496, 564, 8, 19}, "2", L16, kRed, true, true},
    {"Lbl_vern", {304, 596, 207, 22}, "", L, kGreen, true, true},
    {"Shape3", {232, 376, 393, 137}, nullptr, kSystemFont, kAny, true, true},
    {"Label11", {324, 417, 151, 22}, "Длина нити, см :", L, kNavy, true, true},
    {"Label12", {324, 384, 143, 22}, "Амплитуда, см :", L, kNavy, true, true},
    {"Label13", {324, 450, 156, 22}, "Число колебаний :", L, kNavy, true, true},
    {"Label14", {324, 483, 176, 22}, "Время колебаний, с :", L, kNavy, true, true},
    {"Shape4", {232, 64, 505, 305}, nullptr, kSystemFont, kAny, true, true},
    {"Shape5", {16, 62, 201, 603}, nullptr, kSystemFont, kAny, true, true},
    {"Img_nit", {18, 64, 196, 585}, nullptr, kSystemFont, kAny, true, true},
    {"Image1", {107, 79, 23, 37}, nullptr, kSystemFont, kAny, true, true},
    {"Img_ball", {105, 601, 27, 27}, nullptr, kSystemFont, kAny, true, true},  // moved at creation
    {"Img_ten", {101, 640, 35, 20}, nullptr, kSystemFont, kAny, true, true},
    {"Image3", {16, 2, 78, 60}, nullptr, kSystemFont, kAny, true, true},
    {"Btn_pusk", {632, 376, 105, 25}, "пуск", B, kAny, true, true},
    {"SpeedButton1", {632, 424, 105, 25}, "калькулятор", B, kAny, true, true},
    {"Btn_prov", {632, 544, 105, 25}, "проверить", B, kAny, true, true},
    {"Btn_sbros", {632, 592, 105, 25}, "сброс", B, kAny, true, true},
    {"SpeedButton2", {632, 640, 105, 25}, "Выход", B, kAny, true, true},
    {"Edit5", {520, 560, 70, 29}, "", E, kNavy, true, false},
    {"Edit6", {520, 592, 70, 29}, "", E, kNavy, false, true},
    {"UpDown1", {555, 380, 16, 29}, nullptr, kSystemFont, kAny, true, true},
    {"Edit1", {520, 380, 35, 29}, "0", E, kNavy, true, true},
    {"Edit2", {520, 413, 35, 29}, "100", E, kNavy, true, true},
    {"UpDown2", {555, 413, 16, 29}, nullptr, kSystemFont, kAny, true, true},
    {"Edit3", {520, 446, 35, 29}, "10", E, kNavy, true, true},
    {"UpDown3", {555, 446, 16, 29}, nullptr, kSystemFont, kAny, true, true},
    {"Edit4", {520, 479, 70, 29}, "0", E, kNavy, true, true},
    {"ScrollBox1", {240, 72, 489, 289}, nullptr, kSystemFont, kAny, true, true},
};

// Knows labels, line edits and push buttons; any other widget gives an empty string. A table row
// for another kind of control must therefore keep nullptr as its text, or the comparison would say
// nothing about it.
QString TextOf(QWidget* w) {
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<QPushButton*>(w)) return button->text();
  return {};
}

// A line edit draws its text in the palette's Text role and a label in WindowText, so the role has
// to follow the kind of widget.
QColor TextColourOf(QWidget* w) {
  return w->palette().color(qobject_cast<QLineEdit*>(w) ? QPalette::Text : QPalette::WindowText);
}

// Adds nothing to the fixture but the name under which the tests are grouped.
class Layout : public formtest::FormFixture {};

TEST_F(Layout, EveryControlHasItsPlaceTextAndState) {
  for (const Expected& e : kLayout) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(Geometry(e.name), e.geometry);
    // The pictures over the thread area are the scene's, which paints them:
    // each an image to screen readers, a child of the scene.
    if (auto* picture = form.Control<form::ScenePicture>(e.name)) {
      // A picture is no widget, so its state is read through its accessibility interface, and the
      // widget checks further down are passed over.
      QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(picture);
      ASSERT_NE(a11y, nullptr);
      EXPECT_EQ(a11y->role(), QAccessible::Graphic);
      EXPECT_FALSE(a11y->text(QAccessible::Name).isEmpty());
      EXPECT_EQ(!a11y->state().invisible, e.visible);
      // Accessible rectangles are in screen coordinates, so the table's window position has to be
      // mapped first.
      EXPECT_EQ(a11y->rect(), QRect(form.mapToGlobal(e.geometry.topLeft()), e.geometry.size()));
      QAccessibleInterface* scene = QAccessible::queryAccessibleInterface(Scene());
      EXPECT_EQ(a11y->parent(), scene);
      // The way down must match the way up: the index the scene gives for the picture has to lead
      // back to the same interface. The line below asks the same by position, where the picture's
      // centre must find the picture and not the scene beneath it.
      EXPECT_EQ(scene->child(scene->indexOfChild(a11y)), a11y);
      EXPECT_EQ(scene->childAt(a11y->rect().center().x(), a11y->rect().center().y()), a11y);
      continue;
    }
    QWidget* w = form.Control(e.name);
    ASSERT_NE(w, nullptr);
    if (e.text) {
      EXPECT_EQ(TextOf(w), QString::fromUtf8(e.text));
    }
    // isVisible() is true only if the parents are visible too, which holds because the fixture
    // shows the window before each test.
    EXPECT_EQ(w->isVisible(), e.visible);
    EXPECT_EQ(w->isEnabled(), e.enabled);
    if (e.colour.isValid()) {
      EXPECT_EQ(TextColourOf(w), e.colour);
    }
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(w);
    // Fails only if both are empty: either a name or a description is enough.
    EXPECT_FALSE(a11y->text(QAccessible::Name).isEmpty() && a11y->text(QAccessible::Description).isEmpty())
        << "a screen reader has something to say";
  }
  for (const char* readOnly : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit6"}) {
    EXPECT_TRUE(form.findChild<QLineEdit*>(readOnly)->isReadOnly()) << readOnly;
  }
  EXPECT_FALSE(form.Control<QLineEdit>("Edit5")->isReadOnly());
  // The policy must be exactly TabFocus, as any policy that includes clicks would take the focus
  // out of a field when a button is pressed.
  for (QPushButton* b : {form.Control<QPushButton>("Btn_pusk"), form.Control<QPushButton>("SpeedButton1"), form.Control<QPushButton>("Btn_prov"), form.Control<QPushButton>("Btn_sbros"), form.Control<QPushButton>("SpeedButton2")}) {
    EXPECT_EQ(b->focusPolicy(), Qt::TabFocus) << "Tab reaches it, a click leaves the focus: " << qPrintable(b->objectName());
  }
}

TEST_F(Layout, TextsUseAMetricCompatibleSerifThatFitsTheirRectangles) {
  struct ExpectedFont {
    int pixels;
    bool bold, italic;
  };
  const std::map<Font, ExpectedFont> fonts = {
      {L, {19, true, true}}, {L24, {24, true, true}}, {L16, {16, true, true}}, {B, {16, true, true}},
      {E, {19, false, false}}};
  // The window, what it shows in its own font and the message boxes share
  // the application's: nothing of the fonts the window was built under stays.
  EXPECT_EQ(form.font(), QApplication::font());
  // The application's font is pinned down here because the rows with kSystemFont are compared only
  // with it: a change of that font would otherwise pass unnoticed.
  EXPECT_EQ(QApplication::font().pixelSize(), 11);
  EXPECT_FALSE(QApplication::font().bold());
  for (const Expected& e : kLayout) {
    SCOPED_TRACE(e.name);
    QWidget* w = form.Control(e.name);
    if (!w) continue;  // a picture of the scene
    if (e.font == kSystemFont) {
      EXPECT_EQ(w->font(), QApplication::font());
      continue;
    }
    const ExpectedFont f = fonts.at(e.font);
    // QFontInfo tells which font is really drawn, where QFont would only repeat what was asked
    // for. A family replaced by fontconfig is therefore seen under its replacement's name.
    const QFontInfo info(w->font());
    EXPECT_EQ(info.family(), "Liberation Serif");
    EXPECT_EQ(info.pixelSize(), f.pixels);
    EXPECT_EQ(info.bold(), f.bold);
    EXPECT_EQ(info.italic(), f.italic);
    // Single-line labels: the text fits the fixed rectangle.
    auto* label = qobject_cast<QLabel*>(w);
    // Wrapped labels and those with a line break, such as Label8, are left out, since the width of
    // their whole text says nothing about a single line.
    if (label && !label->wordWrap() && !label->text().contains('\n')) {
      // One pixel over is allowed: Label3, 427 wide, may hold a text of up to 428.
      EXPECT_LE(QFontMetrics(w->font()).horizontalAdvance(label->text()), w->width() + 1);
    }
  }
}

TEST_F(Layout, StackingAndFocusOrder) {
  QStringList stacking;
  // Qt keeps the child widgets in stacking order, the topmost last, so the list of children can be
  // compared directly with the table's bottom-to-top rows. Windows such as dialogs are children
  // too, but don't lie in this stack.
  for (QObject* child : form.children()) {
    // The focus mark is drawn over whichever control has the focus, and the
    // announcement has no extent: neither is of the layout.
    if (auto* w = qobject_cast<QWidget*>(child);
        w && !w->isWindow() && w->objectName() != "FocusMark" && w->objectName() != "Announcement") {
      stacking << w->objectName();
    }
  }
  // The scene's pictures lie above it in their own order.
  QStringList expected;
  QStringList pictures;
  // Control() finds no widget for a picture, so this splits the table into widgets and pictures
  // and keeps the order within each.
  for (const Expected& e : kLayout) (form.Control(e.name) ? expected : pictures) << QString::fromLatin1(e.name);
  EXPECT_EQ(stacking, expected);
  QStringList scene;
  for (const form::ScenePicture* picture : Scene()->Pictures()) scene << picture->objectName();
  EXPECT_EQ(scene, pictures);
  // Names the pictures outright: without it, a widget missing from the window would slip into this
  // list as though it were a picture.
  EXPECT_EQ(pictures, QStringList({"Image1", "Img_ball", "Img_ten"}));

  // The laid-out order, then the buttons from top to bottom, and round again.
  const QStringList focusOrder = {"Edit5",      "Edit6",    "UpDown1",      "Edit1",    "Edit2",
                                  "UpDown2",    "Edit3",    "UpDown3",      "Edit4",    "ScrollBox1",
                                  "Btn_pusk",   "SpeedButton1", "Btn_prov", "Btn_sbros", "SpeedButton2"};
  QStringList chain;
  QWidget* w = form.Control<QLineEdit>("Edit5");
  do {
    // The chain also holds widgets that Tab never stops at, and these are skipped by their policy.
    // Only the policy counts, so the disabled Edit5 and the hidden Edit6 are listed although Tab
    // passes over them at first.
    if (w->focusPolicy() & Qt::TabFocus) chain << w->objectName();
    w = w->nextInFocusChain();
  } while (w != form.Control<QLineEdit>("Edit5") && chain.size() < 40);
  EXPECT_EQ(chain, focusOrder);
  QStringList back;
  w = form.Control<QLineEdit>("Edit5");
  do {
    // Steps back before it records, and puts each name in front: SpeedButton2 comes first and
    // Edit5 last, so the finished list reads forwards and can be compared with the same
    // focusOrder.
    w = w->previousInFocusChain();
    if (w->focusPolicy() & Qt::TabFocus) back.prepend(w->objectName());
  } while (w != form.Control<QLineEdit>("Edit5") && back.size() < 40);
  EXPECT_EQ(back, focusOrder) << "Shift+Tab goes the same way back";
}

TEST_F(Layout, WindowCaptionSizeAndPlace) {
  EXPECT_EQ(form.windowTitle(),
            QString::fromUtf8("  Виртуальная лаборатория  (Лукомов, МОУ \"Ирбис\", г. Тихоборск, 2011г.)"));
  // The size includes the window's frame, so it is larger than the area the controls lie in.
  EXPECT_EQ(form.frameGeometry().size(), QSize(763, 716));
  EXPECT_EQ(form.windowOpacity(), 1.0);
  const QRect screen = form.screen()->geometry();
  EXPECT_TRUE(screen.contains(form.frameGeometry())) << "wholly on the screen";
  // Centred by whole-number division, so an odd remainder leaves the spare pixel on the right or
  // below: on a screen 800 wide, (800 - 763) / 2 gives 18 on the left and 19 on the right.
  EXPECT_EQ(form.frameGeometry().topLeft(),
            screen.topLeft() + QPoint((screen.width() - 763) / 2, (screen.height() - 716) / 2));
  // A layout manager would move or stretch the controls on a resize; these must keep their fixed
  // places.
  form.resize(900, 800);
  EXPECT_EQ(form.Control<QPushButton>("Btn_sbros")->geometry(), QRect(632, 592, 105, 25)) << "no layout moves the controls";
}

TEST_F(Layout, PicturesAreDecodedAtTheirSizes) {
  for (auto [name, size] : {std::pair{"Image1", QSize(23, 37)}, {"Img_ball", QSize(27, 27)}, {"Img_ten", QSize(35, 20)}}) {
    // A scale of 1.0 gives the picture's own size, whatever scale the scene is using at the
    // moment.
    EXPECT_EQ(form.Control<form::ScenePicture>(name)->Geometry(1.0).size(), size) << name;
  }
  EXPECT_EQ(form.Control<QLabel>("Image3")->pixmap().size(), QSize(78, 60));
  // Higher than the 289 pixels of ScrollBox1, so it has to be scrolled to be read in full.
  EXPECT_EQ(form.Control("Image2")->size(), QSize(445, 664)) << "the instructions' page";
}

TEST_F(Layout, InstructionsScrollVerticallyOnly) {
  auto* box = form.Control<QScrollArea>("ScrollBox1");
  EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(box->verticalScrollBar()->isVisible());
  EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
  // With the horizontal bar always off, anything wider than the viewport could not be reached.
  EXPECT_LE(form.Control("Image2")->width(), box->viewport()->width()) << "narrower than the viewer";
  box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
  // Scrolled right down, the page's lower edge must meet the viewport's, with neither a gap nor a
  // hidden rest. The point is mapped to the box but compared with the viewport's height, so this
  // also needs the viewport to begin at the very top of the box, with no frame above it.
  EXPECT_EQ(form.Control("Image2")->mapTo(box, QPoint(0, form.Control("Image2")->height())).y(), box->viewport()->height());
}

}  // namespace
