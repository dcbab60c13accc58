#pragma once

// The dialogs a page opens (alert, confirm, prompt, print) come one after another for as long as
// the page asks, each holding the window until it is answered. A page that never stops asking
// must not hold the user: in a run of dialogs, each offers to stop the page's dialogs, and once
// the user takes that, or closes the window, every further one is answered at once.

#include <chrono>
#include <optional>

namespace orvane::shell {

using DialogClock = std::chrono::steady_clock;

// A dialog that opens this soon after the page's previous one was answered belongs to a run.
inline constexpr DialogClock::duration DIALOG_RUN_GAP = std::chrono::seconds(3);

enum class DialogAdmission {
  show,            // an ordinary dialog
  show_with_stop,  // part of a run: the dialog offers to stop the page's dialogs
  answer_at_once,  // without showing anything: Cancel, or OK for an alert
};

// The dialogs of the page that a window shows, from one committed document to the next.
class PageDialogGuard {
 public:
  // A dialog the page asks for now; the caller shows it or not as told, and reports every one it
  // shows to `closed` when it has been answered.
  DialogAdmission admit(DialogClock::time_point now);
  // A dialog shown has been answered; `stop_asked` when the user chose to stop the page's
  // dialogs in it.
  void closed(DialogClock::time_point now, bool stop_asked);
  // The window shows another document: what the user decided was about the one before.
  void page_changed();
  // The window is closing: nothing more is shown in it.
  void window_closing();

 private:
  bool stopped_ = false;
  bool closing_ = false;
  int open_ = 0;
  std::optional<DialogClock::time_point> last_closed_;
};

}  // namespace orvane::shell
