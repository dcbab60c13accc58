#include "window/handoff.h"

#include <algorithm>
#include <string_view>

#include "shell/app.h"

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
    const double earned = std::chrono::duration<double>(now - allowance.since) /
                          std::chrono::duration<double>(limit.refill);
    allowance.left = std::min(limit.burst, allowance.left + earned);
  }
  allowance.since = std::max(allowance.since, now);
  if (allowance.left < 1) return false;
  allowance.left -= 1;
  return true;
}

}  // namespace

HandoffVerdict decide_handoff(const shell::Url& url, shell::Requester from, bool user_gesture,
                              HandoffBudget& budget, HandoffClock::time_point now) {
  if (never_leaves(url.scheme)) return HandoffVerdict::drop;
  std::lock_guard lock(budget.mutex);
  if (user_gesture)
    return take(budget.clicked, CLICKED_LIMIT, now) ? HandoffVerdict::open : HandoffVerdict::drop;
  if (from != shell::Requester::page) return HandoffVerdict::drop;
  if (url.scheme != "http" && url.scheme != "https") return HandoffVerdict::drop;
  return take(budget.unclicked, UNCLICKED_LIMIT, now) ? HandoffVerdict::open : HandoffVerdict::drop;
}

}  // namespace orvane
