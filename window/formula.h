#pragma once
// A formula of the instructions, set as mathematics and read in words.

#include <QFont>
#include <QRectF>
#include <QString>
#include <vector>

namespace form {

struct InstructionsLayout;

// Set from the written form of instructions.txt ("g = 4π²n²l/t²"): letters
// are variables, in italics; digits and π numbers; "²" raises what stands
// before it; "a/b" is a fraction of everything on either side up to "=";
// "√(…)" a root. Read as a teacher reads it aloud: "g равно 4 пи квадрат
// n квадрат l на t квадрат".
class Formula {
 public:
  explicit Formula(const QString& written);

  double Width() const { return root_.width; }
  double Ascent() const { return root_.ascent; }
  double Descent() const { return root_.descent; }

  // Draws the formula from `left` on the baseline `base` into `page`, and
  // appends its words to the page's text, each where its sign is drawn.
  void Set(double left, double base, InstructionsLayout& page) const;

 private:
  enum class Kind { Symbol, Row, Power, Fraction, Root };
  struct Box {
    Kind kind = Kind::Symbol;
    QString text = {};  // a symbol's characters, or a power's exponent
    QFont font = {};
    double padLeft = 0, padRight = 0;
    std::vector<Box> parts = {};  // a row's items; a power's base; numerator, denominator; a root's body
    double width = 0, ascent = 0, descent = 0;
  };

  static Box Symbol(const QString& text, const QFont& font, double padLeft = 0, double padRight = 0);
  static Box Row(std::vector<Box> items);
  static Box Power(Box base, const QString& exponent);
  static Box Fraction(Box numerator, Box denominator);
  static Box Root(Box body);
  static Box Parse(const QString& written);

  static void Set(const Box& box, double left, double base, InstructionsLayout& page);
  // A symbol's words: a variable is its letter, "2π" is "2 пи".
  static void SaySymbol(const Box& box, double left, double base, InstructionsLayout& page);

  Box root_;
};

}  // namespace form
