#pragma once

#include <chrono>
#include <mutex>

#include "shell/app.h"
#include "shell/url.h"

namespace orvane {

using HandoffClock = std::chrono::steady_clock;

// A run of hand-offs: at most `burst` at once, then one more each `refill`.
struct HandoffLimit {
  double burst;
  HandoffClock::duration refill;
};

// Script without the user may hand a few web addresses to the browser (a sign-in redirect, a
// page that opens a help site), never a stream of them.
inline constexpr HandoffLimit UNCLICKED_LIMIT{3, std::chrono::seconds(10)};
// One click can set off a loop of requests that all carry the click, for as long as the engine
// lets the click count (about a second); it still opens only a few. A person clicking one link
// after another is slower than the refill.
inline constexpr HandoffLimit CLICKED_LIMIT{3, std::chrono::milliseconds(250)};

// What is left of a limit. Starts full.
struct HandoffAllowance {
  double left = -1;  // below zero: not yet used
  HandoffClock::time_point since{};
};

// Managed state: the allowances of the running program.
struct HandoffBudget {
  std::mutex mutex;
  HandoffAllowance unclicked;
  HandoffAllowance clicked;
};

enum class HandoffVerdict { open, drop };

// Whether an address that does not belong in the window goes to another program (the default
// browser, the mail program, an installed program's own scheme), or is dropped without a word.
// - file:, javascript:, data:, blob:, about: and the program's own pages never leave;
// - a frame, or a requester the shell could not name, hands over nothing without a click;
// - the page itself hands http and https addresses over without a click, within
//   UNCLICKED_LIMIT; any other scheme only after a click;
// - after a click, anything else goes, within CLICKED_LIMIT.
// Takes from `budget` what it lets through.
HandoffVerdict decide_handoff(const shell::Url& url, shell::Requester from, bool user_gesture,
                              HandoffBudget& budget, HandoffClock::time_point now);

}  // namespace orvane
