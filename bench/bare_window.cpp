// The floor for start-up time and memory: a Qt Widgets window of the
// laboratory window's size with nothing in it. Built a second time with
// WITH_TEXT, it shows one line in the laboratory's label font: the floor of a
// window that has to set up fonts at all.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(763, 716);
#ifdef WITH_TEXT
  auto* label = new QLabel(QStringLiteral("Лабораторная работа"), &window);
  QFont font(QStringLiteral("Times New Roman"));
  font.setPixelSize(19);
  font.setBold(true);
  font.setItalic(true);
  label->setFont(font);
  label->move(96, 10);
#endif
  window.show();
  return app.exec();
}
