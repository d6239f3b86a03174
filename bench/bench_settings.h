#pragma once
// The settings every run benchmark goes through, so that the laboratory and
// the floor it is measured against run the very same steps.

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "lab/lab_state.h"

namespace bench {

struct Setting {
  int amplitudeCm;
  int lengthCm;
  int swings;
};

inline std::vector<Setting> Settings() {
  std::vector<Setting> all;
  for (int length : {25, 50, 100}) {
    for (int amplitude : {1, 3, 5}) all.push_back({amplitude, length, 5});
  }
  all.push_back({3, 100, 10});  // the window's own length and count
  return all;
}

inline double NominalSeconds(const Setting& s, int swings) {
  return swings * lab::kPeriodCoefficient.ToDouble() * std::sqrt(s.lengthCm / 100.0);
}

inline int StepCount(const Setting& s, int swings) { return 2 * s.amplitudeCm * lab::kAmplitudePxPerCm * swings; }

// The seconds one step of the bob takes: a swing's nominal time over its steps.
inline double StepSeconds(const Setting& s) { return NominalSeconds(s, 1) / StepCount(s, 1); }

// "--setting=A,L,N": amplitude A cm, length L cm, N oscillations; nullopt
// for any other argument.
inline std::optional<Setting> ParseSetting(const char* argument) {
  Setting s{};
  if (std::sscanf(argument, "--setting=%d,%d,%d", &s.amplitudeCm, &s.lengthCm, &s.swings) != 3) return std::nullopt;
  return s;
}

}  // namespace bench
