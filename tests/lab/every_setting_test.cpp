// Every setting of the three spinners against every_setting.txt: the step
// time, the deadlines and counted times of a run, the time shown at its end
// and the answer the check expects. The table holds what the laboratory gave
// on amd64, so every processor must give it too, to the bit and the digit.
// With EVERY_SETTING_WRITE=<file> the test writes the lines it got there.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "fake_window.h"

namespace labtest {
namespace {

// FNV-1a: a long sequence of texts in one line of the table.
class Digest {
 public:
  void Add(const std::string& text) {
    for (const char c : text) Mix(c);
    Mix('\n');
  }
  std::string Hex() const {
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash_));
    return buffer;
  }

 private:
  void Mix(char c) { hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 0x100000001b3; }

  std::uint64_t hash_ = 0xcbf29ce484222325;
};

// The parts with a space between; appended, as GCC 12 warns falsely
// (-Wrestrict) at -O3 on chains of std::string +.
std::string Joined(std::initializer_list<std::string> parts) {
  std::string line;
  for (const std::string& part : parts) {
    if (!line.empty()) line += ' ';
    line += part;
  }
  return line;
}

std::string Exact(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%a", value);
  return buffer;
}

// The step time with the amplitude spinner never moved (1 px), as a length
// change computes it first.
std::string UntouchedAmplitudeLine(int lengthCm) {
  Bench b;
  b.SetLength(lengthCm);
  return Joined({"0", std::to_string(lengthCm), Exact(b.state().stepTime)});
}

// One amplitude and length: a whole run of 5 oscillations, every deadline and
// counted time of it, then for every number of oscillations the time shown at
// the end and the answer expected from it.
std::string SettingLine(int amplitudeCm, int lengthCm) {
  Bench b;
  b.SetLength(lengthCm);
  b.SetAmplitude(amplitudeCm);
  const std::string stepTime = Exact(b.state().stepTime);

  b.SetSwings(5);
  b.lab.Btn_puskClick();
  const TimePoint start = b.clock.now;
  Digest run;
  while (b.window.wake) {
    run.Add(Joined({std::to_string((*b.window.wake - start).count()), Exact(b.state().elapsedTime)}));
    b.NextStep();
  }

  Digest ends;
  for (int swings = RangeOf(Spinner::UpDown3).minimum; swings <= RangeOf(Spinner::UpDown3).maximum; ++swings) {
    b.lab.Btn_sbrosClick();
    b.SetAmplitude(amplitudeCm);
    b.SetSwings(swings);
    b.lab.Btn_puskClick();
    b.lab.Stop();
    b.Type(U"0");  // a wrong answer, so that the expected one is shown
    b.lab.Btn_provClick();
    ends.Add(Joined({b.Text(TextControl::Edit4), b.Text(TextControl::Edit6)}));
  }
  return Joined({std::to_string(amplitudeCm), std::to_string(lengthCm), stepTime, run.Hex(), ends.Hex()});
}

TEST(EverySetting, GivesTheNumbersOfTheTable) {
  const SpinnerRange lengths = RangeOf(Spinner::UpDown2);
  const SpinnerRange amplitudes = RangeOf(Spinner::UpDown1);
  std::vector<std::string> lines;
  for (int length = lengths.minimum; length <= lengths.maximum; ++length) {
    lines.push_back(UntouchedAmplitudeLine(length));
  }
  for (int amplitude = amplitudes.minimum + 1; amplitude <= amplitudes.maximum; ++amplitude) {
    for (int length = lengths.minimum; length <= lengths.maximum; ++length) {
      lines.push_back(SettingLine(amplitude, length));
    }
  }

  if (const char* out = std::getenv("EVERY_SETTING_WRITE")) {
    std::ofstream file(out);
    for (const std::string& line : lines) file << line << '\n';
  }
  std::ifstream table(EVERY_SETTING_TABLE);
  ASSERT_TRUE(table) << "cannot read " << EVERY_SETTING_TABLE;
  std::vector<std::string> expected;
  for (std::string line; std::getline(table, line);) expected.push_back(line);
  ASSERT_EQ(lines.size(), expected.size());
  int wrong = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != expected[i] && ++wrong <= 10) {
      ADD_FAILURE() << "got      " << lines[i] << "\nexpected " << expected[i]
                    << "\n(amplitude cm, length cm, step time, run, ends)";
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << lines.size() << " lines";
}

}  // namespace
}  // namespace labtest
