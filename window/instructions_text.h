#pragma once
// The words of the instructions picture as plain text, for screen readers:
// one paragraph a line, formulas as written (T = 2π√(l/g)).

#include <QString>

namespace form {

QString InstructionsText();

}  // namespace form
