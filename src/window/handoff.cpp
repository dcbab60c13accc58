/*
 * Rules on whether an address goes to another program, keeping all state in the caller's budget. A
 * barred scheme is dropped first, so it costs neither click nor allowance; then a fresh click is
 * tried, and last the unclicked allowance.
 */
#include "window/handoff.h"

#include <algorithm>
#include <string_view>

#include "shell/app.h"
#include "shell/main_thread.h"

namespace orvane {

namespace {

// Schemes that would run something in another program's context or hand it what only this
// window can make sense of: a local file, script text, a document that lives in this page.
bool never_leaves(std::string_view scheme) {
  return scheme == "file" || scheme == "javascript" || scheme == "data" || scheme == "blob" ||
         scheme == "about" || scheme == shell::LOCAL_SCHEME;
}

bool take(HandoffAllowance& allowance, const HandoffLimit& limit, HandoffClock::time_point now) {
  if (allowance.left < 0) {
    allowance.left = limit.burst;
  } else if (now > allowance.since) {
    // Refill is fractional: with nothing left, 5 s at 10 s each earns 0.5, which is refused but
    // kept, and 5 s more makes 1.
    const double earned = std::chrono::duration<double>(now - allowance.since) /
                          std::chrono::duration<double>(limit.refill);
    allowance.left = std::min(limit.burst, allowance.left + earned);
  }
  // Never moves back, so an earlier `now` cannot earn the same time twice.
  allowance.since = std::max(allowance.since, now);
  if (allowance.left < 1) return false;
  allowance.left -= 1;
  return true;
}

bool fresh_click(const HandoffAsker& asker, const HandoffBudget& budget,
                 HandoffClock::time_point now) {
  if (!asker.user_gesture || !asker.activation) return false;
  const shell::UserActivation& click = *asker.activation;
  // Without `click.at <= now`, a click dated ahead would have a negative age and pass as fresh.
  return click.serial > budget.spent_activation && click.at <= now && now - click.at <= FRESH_CLICK;
}

}  // namespace

HandoffVerdict decide_handoff(const shell::Url& url, const HandoffAsker& asker,
                              HandoffBudget& budget, HandoffClock::time_point now) {
  if (never_leaves(url.scheme)) return HandoffVerdict::drop;
  shell::assert_main_thread();
  if (fresh_click(asker, budget, now)) {
    // Spending this serial leaves the unclicked allowance untouched.
    budget.spent_activation = asker.activation->serial;
    return HandoffVerdict::open;
  }
  if (asker.started_by != shell::Requester::page) return HandoffVerdict::drop;
  if (url.scheme != "http" && url.scheme != "https") return HandoffVerdict::drop;
  return take(budget.unclicked, UNCLICKED_LIMIT, now) ? HandoffVerdict::open : HandoffVerdict::drop;
}

}  // namespace orvane
