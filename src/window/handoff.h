#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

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
// How long a click or key press lets the document that got it hand something over. The engine
// keeps its own flag for far longer in a frame that was ever clicked; only a click this recent
// is taken as the user's wish.
inline constexpr HandoffClock::duration FRESH_CLICK = std::chrono::seconds(5);

// What is left of a limit. Starts full.
struct HandoffAllowance {
  double left = -1;  // below zero: not yet used
  HandoffClock::time_point since{};
};

// Managed state: the allowances of the running program.
struct HandoffBudget {
  HandoffAllowance unclicked;
  // The serial of the last user activation that a hand-off used; none at or below it counts.
  std::uint64_t spent_activation = 0;
};

// Who asks for a hand-off, and with which click.
struct HandoffAsker {
  shell::Requester started_by = shell::Requester::unknown;
  bool user_gesture = false;
  std::optional<shell::UserActivation> activation;
};

enum class HandoffVerdict { open, drop };

// Whether an address that does not belong in the window goes to another program (the default
// browser, the mail program, an installed program's own scheme), or is dropped without a word.
// - file:, javascript:, data:, blob:, about: and the program's own pages never leave;
// - a click counts when the engine says the request carries one and the user's latest click or
//   key press is at most FRESH_CLICK old and has not been spent; the first hand-off it lets
//   through spends it, so one click hands over one address, whatever asks;
// - with a click, any other address goes;
// - without one, a frame, or a requester the shell could not name, hands over nothing; the page
//   itself hands http and https addresses over within UNCLICKED_LIMIT, nothing else.
// Takes from `budget` what it lets through.
HandoffVerdict decide_handoff(const shell::Url& url, const HandoffAsker& asker,
                              HandoffBudget& budget, HandoffClock::time_point now);

}  // namespace orvane
