#include "shell/page_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::shell {
namespace {

using namespace std::chrono_literals;

constexpr auto SHOW = DialogAdmission::show;
constexpr auto OFFER = DialogAdmission::show_with_stop;
constexpr auto AT_ONCE = DialogAdmission::answer_at_once;
const DialogClock::time_point START = DialogClock::time_point{} + 1h;

// One step of a page's life: a dialog asked for and answered after `answered_after` (with the
// stop taken or not), or the page replaced by another document.
struct Step {
  DialogClock::duration at;
  enum { dialog, dialog_stopped, new_page, closing } kind = dialog;
  DialogClock::duration answered_after = 1s;
};

std::vector<DialogAdmission> run(const std::vector<Step>& steps) {
  PageDialogGuard guard;
  std::vector<DialogAdmission> admitted;
  for (const Step& step : steps) {
    if (step.kind == Step::new_page) {
      guard.page_changed();
      continue;
    }
    if (step.kind == Step::closing) {
      guard.window_closing();
      continue;
    }
    const DialogAdmission admission = guard.admit(START + step.at);
    admitted.push_back(admission);
    if (admission != AT_ONCE)
      guard.closed(START + step.at + step.answered_after, step.kind == Step::dialog_stopped);
  }
  return admitted;
}

TEST(PageDialogGuard, OffersTheStopInARunAndKeepsToItUntilTheNextPage) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<DialogAdmission> admitted;
  };
  const std::vector<Case> cases = {
      {"one dialog", {{0s}}, {SHOW}},
      {"two far apart", {{0s}, {1min}}, {SHOW, SHOW}},
      {"a loop: from the second on", {{0s}, {1s}, {2s}, {3s}}, {SHOW, OFFER, OFFER, OFFER}},
      {"as soon as the gap allows", {{0s}, {1s + DIALOG_RUN_GAP}}, {SHOW, OFFER}},
      {"just after it does not", {{0s}, {1s + DIALOG_RUN_GAP + 1ms}}, {SHOW, SHOW}},
      // The gap counts from the answer: a user who reads slowly is still in a run.
      {"a slow reader", {{0s, Step::dialog, 1h}, {1h + 2s}}, {SHOW, OFFER}},
      {"stopped", {{0s}, {1s, Step::dialog_stopped}, {3s}, {1h}}, {SHOW, OFFER, AT_ONCE, AT_ONCE}},
      {"a stop left unticked changes nothing", {{0s}, {1s}, {1h}}, {SHOW, OFFER, SHOW}},
      {"a new page starts afresh",
       {{0s}, {1s, Step::dialog_stopped}, {3s, Step::new_page}, {4s}, {5s}},
       {SHOW, OFFER, SHOW, OFFER}},
      {"closing answers everything", {{0s, Step::closing}, {1h}}, {AT_ONCE}},
      {"even on a new page", {{0s, Step::closing}, {0s, Step::new_page}, {1h}}, {AT_ONCE}},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.steps), c.admitted) << c.what;
}

// Two dialogs at once (a print question while a page's prompt waits, say): the second is in a run.
TEST(PageDialogGuard, ASecondDialogWhileOneIsOpenIsInARun) {
  PageDialogGuard guard;
  EXPECT_EQ(guard.admit(START), SHOW);
  EXPECT_EQ(guard.admit(START + 1h), OFFER);
  guard.closed(START + 2h, false);
  guard.closed(START + 2h, false);
  EXPECT_EQ(guard.admit(START + 3h), SHOW);
}

}  // namespace
}  // namespace orvane::shell
