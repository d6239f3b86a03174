#pragma once
// How the window tests print Qt's values in a failure. One definition for
// every test file: gtest would print a QString as its UTF-16 units.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
