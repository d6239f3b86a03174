// The pendulum at rest and under the three settings.

#include "lab/laboratory.h"

namespace lab {
namespace {

// The integer nearest to √n, bit by bit; n is whole, so √n is never a tie.
std::int32_t NearestRoot(std::int32_t n) {
  auto rest = static_cast<std::uint32_t>(n);
  std::uint32_t root = 0;
  for (std::uint32_t bit = std::uint32_t{1} << 30; bit != 0; bit >>= 2) {
    if (rest >= root + bit) {
      rest -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  // Above root + 1/2 when n > root² + root, that is when rest > root.
  return static_cast<std::int32_t>(root + (rest > root ? 1 : 0));
}

}  // namespace

Laboratory::Laboratory(WindowPort& window, const MonotonicClock& clock)
    : window_(window), clock_(clock) {}

std::int32_t Laboratory::ThreadEndY(std::int32_t x) const {
  const std::int32_t dx = x - state_.pivotX;
  const std::int32_t square = state_.lengthPx * state_.lengthPx - dx * dx;
  // |dx| ≤ 50 < lengthPx keeps the root real.
  return NearestRoot(square) + state_.pivotY;
}

double Laboratory::ComputeStepTime() const {
  // A full oscillation is 2 × amplitudePx steps of kStepPx pixels there and
  // back, and lasts C·√l.
  return (kPeriodCoefficient * Sqrt(Extended(state_.lengthPx) / kLengthPxPerMetre) / (2 * state_.amplitudePx))
      .ToDouble();
}

void Laboratory::ClearThread() { window_.FillThreadArea(); }

void Laboratory::DrawThread() {
  window_.DrawThreadLine({state_.pivotX, state_.pivotY}, {state_.bobX, state_.bobY}, kBlack);
}

void Laboratory::PlaceBob() {
  window_.MovePicture(Picture::Img_ball, state_.bobX + kThreadAreaLeft - kBallHalf,
                      state_.bobY + kThreadAreaTop - kBallHalf);
  window_.SetPictureLeft(Picture::Img_ten, window_.PictureLeft(Picture::Img_ball) - kShadowShift);
}

void Laboratory::FormCreate() {
  state_.lengthPx = Position(Spinner::UpDown2) * kLengthPxPerCm;
  state_.bobX = state_.pivotX;
  state_.bobY = ThreadEndY(state_.bobX);
  PlaceBob();
  DrawThread();  // the canvas is fresh: nothing to clear
}

void Laboratory::UpDown1Click() {
  ClearThread();
  state_.amplitudePx = Position(Spinner::UpDown1) * kAmplitudePxPerCm;
  // The held-out pendulum is drawn at the length the spinner shows, even if
  // the length changed while the amplitude was 0.
  state_.lengthPx = Position(Spinner::UpDown2) * kLengthPxPerCm;
  state_.bobX = state_.pivotX + state_.amplitudePx;
  state_.bobY = ThreadEndY(state_.bobX);
  DrawThread();
  PlaceBob();
  if (state_.amplitudePx != 0) state_.stepTime = ComputeStepTime();
}

void Laboratory::UpDown2Click() {
  ClearThread();
  state_.lengthPx = Position(Spinner::UpDown2) * kLengthPxPerCm;
  // At amplitude 0 the step time would divide by zero; it keeps its value.
  if (state_.amplitudePx != 0) state_.stepTime = ComputeStepTime();
  state_.bobY = ThreadEndY(state_.bobX);
  DrawThread();
  PlaceBob();
}

void Laboratory::UpDown3Click() { state_.swingCount = Position(Spinner::UpDown3); }

}  // namespace lab
