#include "window/instructions_text.h"

#include <QFile>
#include <QStringList>

#include "assets/pictures.h"

namespace form {

QString InstructionsText() {
  QFile file(QString::fromLatin1(pictures::kInstructionsText));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The file marks up what the picture sets in another face or as a
  // formula (assets/draw_pictures.py reads it so); a reader hears the words.
  QStringList paragraphs;
  for (QString line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    if (line.isEmpty()) continue;
    if (line.startsWith(QLatin1String("= ")) || line.startsWith(QLatin1String("$ "))) line.remove(0, 2);
    line.remove(QLatin1Char('*')).remove(QLatin1Char('_')).remove(QLatin1Char('$'));
    paragraphs << line;
  }
  return paragraphs.join(QLatin1Char('\n'));
}

}  // namespace form
