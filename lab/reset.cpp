// The reset: back to setting up, from any phase, also in the middle of a run.

#include "lab/laboratory.h"

namespace lab {

void Laboratory::Btn_sbrosClick() {
  state_.running = 0;
  state_.stepCount = 0;
  // A run broken off leaves no pending step behind.
  window_.CancelWake();
  window_.SetTimerEnabled(Timer::Timer1, false);
  window_.SetTimerEnabled(Timer::Timer2, false);
  window_.SetVisible(Control::Label3, false);
  window_.SetFontColor(Control::Label3, kBlue);
  for (Control c : {Control::UpDown1, Control::UpDown2, Control::UpDown3}) window_.SetEnabled(c, true);
  window_.SetText(TextControl::Edit4, "0");
  window_.SetText(TextControl::Edit5, "");
  window_.SetEnabled(Control::Edit5, false);
  window_.SetVisible(Control::Edit6, false);
  window_.SetText(TextControl::Lbl_vern, "");
  state_.elapsedTime = 0;
  window_.SetEnabled(Control::Btn_pusk, true);
  window_.SetEnabled(Control::Btn_prov, false);
  state_.lengthPx = Position(Spinner::UpDown2) * kLengthPxPerCm;
  ClearThread();
  state_.bobX = state_.pivotX;
  state_.bobY = ThreadEndY(state_.bobX);
  PlaceBob();
  DrawThread();
  // Runs no amplitude handler: amplitudePx and stepTime keep their values.
  window_.SetSpinnerPosition(Spinner::UpDown1, 0);
  window_.Announce(kResetDone);
}

}  // namespace lab
