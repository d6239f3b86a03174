#pragma once
// The laboratory's variables and the constants of its geometry and timing.

#include <cstdint>

#include "lab/extended.h"

namespace lab {

// Thread-area pixels per centimetre of thread, and per centimetre of
// amplitude: the amplitude is drawn at twice the scale of the length.
inline constexpr int kLengthPxPerCm = 5;
inline constexpr int kAmplitudePxPerCm = 10;
// lengthPx / kLengthPxPerMetre is the thread length in metres.
inline constexpr int kLengthPxPerMetre = 500;
// T = C·√l: 2π/√g with π = 3.14 and g = 9.82 m/s²; C = 2.0040285293 to the
// nearest Extended.
inline constexpr Extended kPeriodCoefficient = Extended::FromBits(0x4000, 0x804200e0660bec80);
// 4π² with π = 3.14, as the pupil computes it: 39.4384 to the nearest Extended.
inline constexpr Extended kFourPiSquared = Extended::FromBits(0x4004, 0x9dc0ebedfa43fe5d);
// The bob moves this many pixels sideways per step.
inline constexpr int kStepPx = 2;

// The thread area's top-left corner in window coordinates.
inline constexpr int kThreadAreaLeft = 18;
inline constexpr int kThreadAreaTop = 64;
// Half the ball picture's size, rounded down: it centres the ball on the
// thread end.
inline constexpr int kBallHalf = 13;
// The shadow sits this far left of the ball.
inline constexpr int kShadowShift = 4;

struct LabState {
  std::int32_t pivotX = 100;  // suspension point, never changes
  std::int32_t pivotY = 50;
  std::int32_t bobX = 0;  // thread end
  std::int32_t bobY = 0;
  std::int32_t lengthPx = 0;
  // 1, not 0, so that a length change before any amplitude change computes
  // a step time without dividing by zero.
  std::int32_t amplitudePx = 1;
  std::int32_t stepDx = kStepPx;
  double stepTime = 0;     // seconds a step is shown
  double elapsedTime = 0;  // simulated time of the run, seconds
  std::int32_t stepCount = 0;
  std::int32_t swingCount = 10;
  std::int32_t running = 0;
};

}  // namespace lab
