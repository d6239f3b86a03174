#pragma once
// The instructions set on their page: what is drawn where, and the same
// words as a reader hears them, line by line.

#include <QFont>
#include <QLineF>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <vector>

namespace form {

struct InstructionsLayout {
  // Glyphs in one font from a point on their baseline.
  struct Run {
    QPointF origin;
    QFont font;
    QString text;
  };
  // A drawn line of the page and its part of `text`: [start, end), its break
  // (a space, or the newline that ends a paragraph) included.
  struct Line {
    int start;
    int end;
    QRectF band;  // from the page's left margin to its right one, top to bottom
  };
  struct Paragraph {
    int start;
    int end;
  };

  QSize page;
  std::vector<Run> runs;
  std::vector<QRectF> bars;        // fraction bars, filled
  std::vector<QPolygonF> radicals;  // root signs, stroked kRadicalPen wide
  // What the page says, formulas in words, one paragraph a line.
  QString text;
  std::vector<QRectF> characters;  // where each character of `text` is drawn
  std::vector<Line> lines;
  std::vector<Paragraph> paragraphs;

  static constexpr double kRadicalPen = 1.1;

  // The line or paragraph that holds `offset`; the end of the text is on the last.
  int LineAt(int offset) const;
  int ParagraphAt(int offset) const;

  // Appends `words` to the text, their characters spread evenly over `where`.
  void Say(const QString& words, const QRectF& where);
};

// The page's serif (Liberation Serif, which the layout was measured in).
QFont PageFont(int pixels, bool bold, bool italic);

// Lays out the marked-up words of assets/instructions.txt on a page of the
// given size.
InstructionsLayout LayOutInstructions(const QString& source, QSize page);

// The words of the instructions, as LayOutInstructions lays them out.
QString InstructionsSource();

}  // namespace form
