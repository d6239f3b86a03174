// The floor for start-up time and memory of the window as it looks: the same
// controls at the same places, with the same texts, faces and pictures (the
// pictures decoded from the same files, the instructions' words as a label) and the same window icon, built with
// stock Qt widgets and nothing else: no laboratory, no display switch, no
// watchdog, no custom control. It is written out here on its own, not built
// from the window's layout table, so that it stays a reference independent
// of the code it measures. What it costs over the window with one line of
// text is what the window's content costs; what pendulum-lab costs over it is
// the program's.

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QWidget>

#include "assets/pictures.h"

namespace {

const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 128, 0);
const QColor kSilver(192, 192, 192);
const QColor kGray(128, 128, 128);

// Bold italic serif (the labels', 'B' the buttons'), or regular (the fields').
QFont Serif(int pixels, bool boldItalic = true) {
  QFont f(QStringLiteral("Times New Roman"));
  f.setPixelSize(pixels);
  f.setBold(boldItalic);
  f.setItalic(boldItalic);
  return f;
}

void Colour(QWidget* w, QPalette::ColorRole role, QColor c) {
  QPalette p = w->palette();
  p.setColor(role, c);
  w->setPalette(p);
}

void Shape(QWidget* window, QRect r, QColor border) {
  auto* f = new QFrame(window);
  f->setFrameStyle(QFrame::Box | QFrame::Plain);
  f->setAutoFillBackground(true);
  Colour(f, QPalette::Window, Qt::white);
  Colour(f, QPalette::WindowText, border);
  f->setGeometry(r);
}

QLabel* Label(QWidget* window, QRect r, const char* text, int pixels, QColor colour,
              Qt::Alignment align = Qt::AlignLeft, bool wrap = false) {
  auto* l = new QLabel(QString::fromUtf8(text), window);
  l->setFont(Serif(pixels));
  l->setAlignment(align | Qt::AlignTop);
  l->setWordWrap(wrap);
  if (colour.isValid()) Colour(l, QPalette::WindowText, colour);
  l->setGeometry(r);
  return l;
}

void Picture(QWidget* parent, QRect r, const char* path) {
  auto* l = new QLabel(parent);
  l->setPixmap(QPixmap(QString::fromLatin1(path)));
  l->setGeometry(r);
}

void Button(QWidget* window, QRect r, const char* text) {
  auto* b = new QPushButton(QString::fromUtf8(text), window);
  b->setFont(Serif(16));
  b->setFocusPolicy(Qt::NoFocus);
  b->setGeometry(r);
}

QLineEdit* Edit(QWidget* window, QRect r, const char* text) {
  auto* e = new QLineEdit(QString::fromUtf8(text), window);
  e->setFont(Serif(19, false));
  Colour(e, QPalette::Text, kNavy);
  e->setReadOnly(true);
  e->setGeometry(r);
  return e;
}

void Arrows(QWidget* window, QRect r) {
  const int half = r.height() / 2;
  auto* up = new QToolButton(window);
  up->setArrowType(Qt::UpArrow);
  up->setGeometry(r.x(), r.y(), r.width(), half);
  auto* down = new QToolButton(window);
  down->setArrowType(Qt::DownArrow);
  down->setGeometry(r.x(), r.y() + half, r.width(), r.height() - half);
}

// The thread area: white, with the thread from the suspension point down.
class Thread : public QWidget {
 public:
  explicit Thread(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    painter.drawLine(100, 50, 100, 550);
  }
};

// The marked-up words of the instructions as HTML: "*heading*",
// "_italic_", "$formula$", "= title", "$ formula", a line opening with two
// spaces going on with the paragraph above.
QString InstructionsHtml(const QString& source) {
  const auto inlined = [](QString line) {
    line = line.toHtmlEscaped();
    static const QRegularExpression heading(QStringLiteral(R"(\*([^*]+)\*)"));
    static const QRegularExpression italic(QStringLiteral(R"(_([^_]+)_)"));
    static const QRegularExpression formula(QStringLiteral(R"(\$([^$]+)\$)"));
    line.replace(heading, QStringLiteral("<b><i>\\1</i></b>"));
    line.replace(italic, QStringLiteral("<i>\\1</i>"));
    line.replace(formula, QStringLiteral("<span style=\"font-size:17px\"><i>\\1</i></span>"));
    return line;
  };
  QString html = QStringLiteral("<div style=\"font-family:'Liberation Serif'; font-size:16px\">");
  QString paragraph;
  const auto end = [&] {
    if (!paragraph.isEmpty()) html += paragraph + QStringLiteral("</p>");
    paragraph.clear();
  };
  for (const QString& line : source.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("  ")) && !paragraph.isEmpty()) {
      paragraph += QStringLiteral("<br>") + inlined(line.mid(2));
      continue;
    }
    end();
    if (line.isEmpty()) continue;
    if (line.startsWith(QLatin1String("= "))) {
      paragraph = QStringLiteral("<p align=\"center\" style=\"font-size:18px\"><b><i>") + line.mid(2).toHtmlEscaped() +
                  QStringLiteral("</i></b>");
    } else if (line.startsWith(QLatin1String("$ "))) {
      paragraph = QStringLiteral("<p align=\"center\" style=\"font-size:17px\"><i>") + line.mid(2).toHtmlEscaped() +
                  QStringLiteral("</i>");
    } else {
      paragraph = QStringLiteral("<p>") + inlined(line);
    }
  }
  end();
  return html + QStringLiteral("</div>");
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QFont base(QStringLiteral("Liberation Sans"));
  base.setPixelSize(11);
  QApplication::setFont(base);
  QApplication::setWindowIcon(QIcon(QString::fromLatin1(pictures::kIcon32)));
  QWidget window;
  window.setWindowTitle(QStringLiteral("window floor"));
  window.resize(763, 716);

  Shape(&window, {232, 544, 393, 121}, kSilver);
  Shape(&window, {232, 2, 505, 60}, kGray);
  Label(&window, {96, 10, 127, 44}, "Лабораторная работа", 19, {}, Qt::AlignRight, true);
  Label(&window, {240, 10, 385, 41}, "\"Определение ускорения свободного падения при помощи нитяного маятника\"", 19,
        kNavy, Qt::AlignLeft, true);
  Label(&window, {236, 516, 427, 22}, "Введите результат с точностью до сотых долей", 19, kNavy)->hide();
  Label(&window, {236, 548, 281, 44}, "Ускорение свободного \n                      падения                  : ", 19,
        kNavy);
  Label(&window, {436, 564, 58, 28}, "g, м/с", 24, kRed);
  Label(&window, {496, 564, 8, 19}, "2", 16, kRed);
  Label(&window, {304, 596, 207, 22}, "", 19, kGreen, Qt::AlignRight);
  Shape(&window, {232, 376, 393, 137}, kSilver);
  Label(&window, {324, 417, 151, 22}, "Длина нити, см :", 19, kNavy);
  Label(&window, {324, 384, 143, 22}, "Амплитуда, см :", 19, kNavy);
  Label(&window, {324, 450, 156, 22}, "Число колебаний :", 19, kNavy);
  Label(&window, {324, 483, 176, 22}, "Время колебаний, с :", 19, kNavy);
  Shape(&window, {232, 64, 505, 305}, kSilver);
  Shape(&window, {16, 62, 201, 603}, kSilver);
  (new Thread(&window))->setGeometry(18, 64, 196, 585);
  Picture(&window, {107, 79, 23, 37}, pictures::kHook);
  Picture(&window, {105, 601, 27, 27}, pictures::kBall);
  Picture(&window, {101, 640, 35, 20}, pictures::kShadow);
  Picture(&window, {16, 2, 78, 60}, pictures::kLogo);
  Button(&window, {632, 376, 105, 25}, "пуск");
  Button(&window, {632, 424, 105, 25}, "калькулятор");
  Button(&window, {632, 544, 105, 25}, "проверить");
  Button(&window, {632, 592, 105, 25}, "сброс");
  Button(&window, {632, 640, 105, 25}, "Выход");
  Edit(&window, {520, 560, 70, 29}, "")->setEnabled(false);
  Edit(&window, {520, 592, 70, 29}, "")->hide();
  Arrows(&window, {555, 380, 16, 29});
  Edit(&window, {520, 380, 35, 29}, "0");
  Edit(&window, {520, 413, 35, 29}, "100");
  Arrows(&window, {555, 413, 16, 29});
  Edit(&window, {520, 446, 35, 29}, "10");
  Arrows(&window, {555, 446, 16, 29});
  Edit(&window, {520, 479, 70, 29}, "0");

  auto* box = new QScrollArea(&window);
  box->setFrameShape(QFrame::NoFrame);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  box->setBackgroundRole(QPalette::Base);
  Colour(box, QPalette::Base, Qt::white);
  // The instructions' words as Qt's label sets a rich text, in the faces
  // and sizes of the page: headings and the title in bold italic, formulas.
  QFile words(QString::fromLatin1(pictures::kInstructionsText));
  words.open(QIODevice::ReadOnly);
  auto* instructions = new QLabel(InstructionsHtml(QString::fromUtf8(words.readAll())));
  instructions->setTextFormat(Qt::RichText);
  instructions->setWordWrap(true);
  instructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  instructions->setFixedSize(445, 664);
  box->setWidget(instructions);
  box->setGeometry(240, 72, 489, 289);

  window.show();
  return app.exec();
}
