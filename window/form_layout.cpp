/*
 * Holds the window's layout as constant tables: the controls with their places, looks and
 * handlers, the page of instructions, and the timers. The builder walks the control rows from
 * first to last, creating widgets as it goes, then joins spinners to their fields by name and sets
 * the Tab order. Places are in the layout's own units at scale 1, and scaling starts from these
 * numbers each time, so rounding does not build up.
 */
#include "window/form_layout.h"

#include <QWidget>

#include "assets/pictures.h"
#include "lab/laboratory.h"
#include "shell/calculator_launch.h"

namespace form {

namespace {

// The two buttons that are the window's own, not the laboratory's.
void SpeedButton1Click(QWidget&) { shell::StartCalculator(); }
// QWidget::close sends the window a close event, which the window may still refuse, rather than
// ending the program outright.
void SpeedButton2Click(QWidget& window) { window.close(); }

using lab::kGray, lab::kGreen, lab::kNavy, lab::kRed, lab::kSilver;
using lab::Control, lab::TextControl, lab::Spinner, lab::Picture, lab::Laboratory;
// For labels and fields the builder then leaves the palette's text colour alone. A Shape row with
// no colour is drawn black instead.
constexpr std::nullopt_t kSystem = std::nullopt;  // keep the system's colour

// Row order matters. Later siblings are stacked on top, so a frame comes before the controls
// inside it. Img_nit must precede the kOnCanvas rows, which are handed to the scene it creates.
// Tab order follows the rows too, except that buttons come last, sorted by their top edge. An
// UpDown row needs a spinner in its port, and its last entry names its display field; that field
// may come later, as Edit1 does. They are placed edge to edge: Edit1 spans 520 + 35 = 555, where
// UpDown1 begins.
const ControlRow kControls[] = {
    {"Shape1", Kind::Shape, {232, 544, 393, 121}, "", Font::Default, kSilver, kNone, "Рамка результата"},
    {"Shape2", Kind::Shape, {232, 2, 505, 60}, "", Font::Default, kGray, kNone, "Рамка названия"},
    {"Label1", Kind::Label, {96, 10, 127, 44}, "Лабораторная работа", Font::L, kSystem, kAlignRight | kWordWrap,
     "Лабораторная работа"},
    {"Label2", Kind::Label, {240, 10, 385, 41},
     "\"Определение ускорения свободного падения при помощи нитяного маятника\"", Font::L, kNavy, kWordWrap,
     "Название работы"},
    {"Label3", Kind::Label, {236, 516, 427, 22}, lab::kEnterResult.data(), Font::L, kNavy,
     kHidden, "Подсказка", {.control = Control::Label3}},
    {"Label8", Kind::Label, {236, 548, 281, 44},
     "Ускорение свободного \n                      падения                  : ", Font::L, kNavy, kNone,
     "Ускорение свободного падения"},
    {"Label9", Kind::Label, {436, 564, 58, 28}, "g, м/с", Font::L24, kRed, kNone, "g, м/с"},
    {"Label10", Kind::Label, {496, 564, 8, 19}, "2", Font::L16, kRed, kNone, "в квадрате"},
    {"Lbl_vern", Kind::Label, {304, 596, 207, 22}, "", Font::L, kGreen, kAlignRight,
     "Результат проверки",
     {.text = TextControl::Lbl_vern}},
    {"Shape3", Kind::Shape, {232, 376, 393, 137}, "", Font::Default, kSilver, kNone, "Рамка настроек"},
    {"Label11", Kind::Label, {324, 417, 151, 22}, "Длина нити, см :", Font::L, kNavy, kNone, "Длина нити, см"},
    {"Label12", Kind::Label, {324, 384, 143, 22}, "Амплитуда, см :", Font::L, kNavy, kNone, "Амплитуда, см"},
    {"Label13", Kind::Label, {324, 450, 156, 22}, "Число колебаний :", Font::L, kNavy, kNone, "Число колебаний"},
    {"Label14", Kind::Label, {324, 483, 176, 22}, "Время колебаний, с :", Font::L, kNavy, kNone,
     "Время колебаний, с"},
    {"Shape4", Kind::Shape, {232, 64, 505, 305}, "", Font::Default, kSilver, kNone, "Рамка описания работы"},
    {"Shape5", Kind::Shape, {16, 62, 201, 603}, "", Font::Default, kSilver, kNone, "Рамка штатива"},
    {"Img_nit", Kind::Canvas, {18, 64, 196, 585}, "", Font::Default, kSystem, kNone, "Нить маятника",
     {.control = Control::Img_nit}},
    {"Image1", Kind::Image, {107, 79, 23, 37}, pictures::kHook, Font::Default, kSystem, kOnCanvas, "Подвес"},
    {"Img_ball", Kind::Image, {106, 591, 27, 27}, pictures::kBall, Font::Default, kSystem, kOnCanvas, "Шарик",
     {.picture = Picture::Img_ball}},
    {"Img_ten", Kind::Image, {102, 640, 35, 20}, pictures::kShadow, Font::Default, kSystem, kOnCanvas, "Тень шарика",
     {.picture = Picture::Img_ten}},
    {"Image3", Kind::Image, {16, 2, 78, 60}, pictures::kLogo, Font::Default, kSystem, kNone, "Эмблема"},
    {"Btn_pusk", Kind::SpeedButton, {632, 376, 105, 25}, "пуск", Font::B, kSystem, kNone, "пуск",
     {.control = Control::Btn_pusk}, &Laboratory::Btn_puskClick},
    {"SpeedButton1", Kind::SpeedButton, {632, 424, 105, 25}, "калькулятор", Font::B, kSystem, kNone,
     "калькулятор", {}, SpeedButton1Click},
    {"Btn_prov", Kind::SpeedButton, {632, 544, 105, 25}, "проверить", Font::B, kSystem, kNone, "проверить",
     {.control = Control::Btn_prov}, &Laboratory::Btn_provClick},
    {"Btn_sbros", Kind::SpeedButton, {632, 592, 105, 25}, "сброс", Font::B, kSystem, kNone, "сброс", {},
     &Laboratory::Btn_sbrosClick},
    {"SpeedButton2", Kind::SpeedButton, {632, 640, 105, 25}, "Выход", Font::B, kSystem, kNone, "Выход", {},
     SpeedButton2Click},
    {"Edit5", Kind::Edit, {520, 560, 70, 29}, "", Font::E, kNavy, kDisabled, "Ваш результат",
     {.control = Control::Edit5, .text = TextControl::Edit5}},
    {"Edit6", Kind::Edit, {520, 592, 70, 29}, "", Font::E, kNavy, kReadOnly | kHidden, "Верное решение",
     {.control = Control::Edit6, .text = TextControl::Edit6}},
    {"UpDown1", Kind::UpDown, {555, 380, 16, 29}, "", Font::Default, kSystem, kNone, "Изменить амплитуду",
     {.control = Control::UpDown1, .spinner = Spinner::UpDown1}, &Laboratory::UpDown1Click, "Edit1"},
    // The spinners' display fields show their positions.
    {"Edit1", Kind::Edit, {520, 380, 35, 29}, "", Font::E, kNavy, kReadOnly, "Амплитуда, см"},
    {"Edit2", Kind::Edit, {520, 413, 35, 29}, "", Font::E, kNavy, kReadOnly, "Длина нити, см"},
    {"UpDown2", Kind::UpDown, {555, 413, 16, 29}, "", Font::Default, kSystem, kNone, "Изменить длину нити",
     {.control = Control::UpDown2, .spinner = Spinner::UpDown2}, &Laboratory::UpDown2Click, "Edit2"},
    {"Edit3", Kind::Edit, {520, 446, 35, 29}, "", Font::E, kNavy, kReadOnly, "Число колебаний"},
    {"UpDown3", Kind::UpDown, {555, 446, 16, 29}, "", Font::Default, kSystem, kNone, "Изменить число колебаний",
     {.control = Control::UpDown3, .spinner = Spinner::UpDown3}, &Laboratory::UpDown3Click, "Edit3"},
    {"Edit4", Kind::Edit, {520, 479, 70, 29}, "0", Font::E, kNavy, kReadOnly | kRapid, "Время колебаний, с",
     {.text = TextControl::Edit4}},
    {"ScrollBox1", Kind::ScrollBox, {240, 72, 489, 289}, "", Font::Default, kSystem, kNone, "Описание работы"},
};

// Set as text on a page of the picture's size.
const ControlRow kInstructions{"Image2", Kind::Image, {0, 0, 445, 664}, "", Font::Default, kSystem, kNone,
                                "Цель, приборы и ход работы"};

const TimerRow kTimers[] = {
    {"Timer1", lab::Timer::Timer1, 20, &Laboratory::Timer1Timer},
    {"Timer2", lab::Timer::Timer2, 500, &Laboratory::Timer2Timer},
};

}  // namespace

// The span views the static array without copying it. The builder keeps pointers to these rows for
// later rescaling, so they must outlive the controls.
std::span<const ControlRow> Controls() { return kControls; }

// Kept out of Controls() because the page is built inside the scroll box, not placed on the
// window. At 445 by 664 it fits the box's width of 489, where the horizontal scroll bar is off,
// but exceeds its height of 289 and so scrolls vertically.
const ControlRow& InstructionsPageRow() { return kInstructions; }

// Also a view of static data, so it stays valid after the call.
std::span<const TimerRow> Timers() { return kTimers; }

}  // namespace form
