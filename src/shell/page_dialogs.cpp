#include "shell/page_dialogs.h"

namespace orvane::shell {

DialogAdmission PageDialogGuard::admit(DialogClock::time_point now) {
  if (closing_ || stopped_) return DialogAdmission::answer_at_once;
  // A dialog asked for while another is still open is as much a run as one right after it.
  const bool in_run = open_ > 0 || (last_closed_ && now - *last_closed_ <= DIALOG_RUN_GAP);
  ++open_;
  return in_run ? DialogAdmission::show_with_stop : DialogAdmission::show;
}

void PageDialogGuard::closed(DialogClock::time_point now, bool stop_asked) {
  if (open_ > 0) --open_;
  if (!last_closed_ || now > *last_closed_) last_closed_ = now;
  if (stop_asked) stopped_ = true;
}

void PageDialogGuard::page_changed() {
  stopped_ = false;
  last_closed_.reset();
}

void PageDialogGuard::window_closing() {
  closing_ = true;
}

}  // namespace orvane::shell
