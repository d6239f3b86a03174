// The answer field's key filter and the check of the answer.

#include "lab/laboratory.h"
#include "lab/number_text.h"

namespace lab {

char32_t Laboratory::Edit5KeyPress(char32_t key) {
  constexpr char32_t kBackspace = 8;
  if (key == kBackspace) return key;
  if (key >= U'0' && key <= U'9') return key;
  if (key == U'.') key = U',';
  if (key == U',') {
    return window_.Text(TextControl::Edit5).find(',') == std::string::npos ? key : 0;
  }
  return 0;
}

void Laboratory::Btn_provClick() {
  const std::string answerText = window_.Text(TextControl::Edit5);
  if (answerText.empty()) {
    window_.ShowMessage(kNoResult);
    return;
  }
  const double answer = ParseNumber(answerText).ToDouble();
  // The expected value comes from the numbers the pupil sees, computed the
  // way the instructions say, and is rounded the way the answer is typed.
  const Extended t = ParseNumber(window_.Text(TextControl::Edit4));
  const Extended tt = ParseNumber(window_.Text(TextControl::Edit4)) * t;
  const Extended n = Position(Spinner::UpDown3);
  const Extended k = Extended(Position(Spinner::UpDown2)) / 100 * kFourPiSquared;
  const Extended k2 = n * k;
  const double g = ((n * k2) / tt).ToDouble();
  const double expected = ParseNumber(FormatFixed(g)).ToDouble();
  if (answer == expected) {
    window_.SetText(TextControl::Lbl_vern, kVerdictRight);
  } else {
    window_.SetText(TextControl::Lbl_vern, kVerdictWrong);
    window_.SetVisible(Control::Edit6, true);
    window_.SetText(TextControl::Edit6, FormatGeneral(expected));
  }
}

}  // namespace lab
