#pragma once

// The rules for the days when the machine or the service misbehaves: what the window says, when
// it tries again, and what it does with a damaged profile. Plain values in, plain values out;
// each backend applies the answers.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace orvane::shell {

// A short notice in a bar above a window's page, in the program's own words.
struct WindowNotice {
  struct Button {
    std::string label;
    std::function<void()> action;
  };
  // A notice under the same id replaces the one shown before.
  std::string id;
  std::string text;
  // Each button closes the notice once its action has run; a notice without one can only be
  // closed from its own close button.
  std::vector<Button> buttons;
  bool warning = false;
};

inline constexpr std::string_view PROFILE_NOTICE_ID = "profile";
inline constexpr std::string_view NOT_RESPONDING_NOTICE_ID = "not-responding";
inline constexpr std::string_view LINK_NOTICE_ID = "link";

// The words of the bar shown when the profile folder cannot be used and the session runs on a
// profile that is forgotten when the program closes.
std::string profile_not_kept_text(std::string_view folder, std::string_view reason);

inline constexpr std::string_view NOT_RESPONDING_TEXT = "This page is not responding";
inline constexpr std::string_view WAIT_LABEL = "Wait";
inline constexpr std::string_view RELOAD_LABEL = "Reload";

// After "Wait", how long a page that still does not answer is left before the bar comes back.
inline constexpr std::chrono::seconds NOT_RESPONDING_WAIT{10};

// Whether the bar "This page is not responding" is shown: the engine says the page's process
// does not answer, and the user has not just asked to wait.
bool shows_not_responding(bool responsive,
                          std::optional<std::chrono::steady_clock::time_point> waited_at,
                          std::chrono::steady_clock::time_point now);

inline constexpr std::string_view COPY_LINK_LABEL = "Copy Link";
// The words of the notice when no program took an address handed to the default browser.
std::string link_not_opened_text(std::string_view url);

// A notification shown in the window where no notification service takes it: its words on one
// line, its buttons with the same labels, each doing what it would have done through `act`.
WindowNotice notice_for(const Notification& notification,
                        std::function<void(const Notification::Button&)> act);

// Whether an answer of the service to the page's own document is a failure with nothing of the
// service's to read: a 5xx status (a proxy's and a load balancer's among them) with an empty
// body, or with nothing the web view can show (a proxy's refused tunnel comes without a header).
// An error page with a body is the service's, and stays.
bool is_bare_failure(unsigned status, std::optional<std::uint64_t> content_length, bool showable);

// The wait that a Retry-After header asks for, given as seconds or as an HTTP date; nothing when
// the header is absent or not one of the two.
std::optional<std::chrono::seconds> retry_after(std::string_view header, std::time_t now);

// How long a stand-in page waits before its attempt `attempt` (0 for the first), when the
// service asked for `asked`: that wait within reason, else the usual one.
inline constexpr std::chrono::seconds LEAST_RETRY_AFTER{2};
inline constexpr std::chrono::seconds MOST_RETRY_AFTER{300};
std::chrono::seconds stand_in_retry_delay(std::optional<std::chrono::seconds> asked,
                                          unsigned attempt);

// How long a load of the page's document may go without any answer before the program checks
// whether the service completes a secure connection at all, and how long it then gives that
// check: together the bound after which a handshake that never completes ends on a stand-in.
inline constexpr std::chrono::seconds SILENT_LOAD_CHECK_AFTER{3};
inline constexpr std::chrono::seconds SECURE_CONNECTION_TIMEOUT{5};

// How long the window shows only the splash's colour before it says that it is opening.
inline constexpr std::chrono::milliseconds SPLASH_WORDS_AFTER{1500};
inline constexpr std::string_view OPENING_TEXT = "Opening your practice";
// A first page that has still not come after this long is not given up (a slow service may yet
// answer), but the splash says so and offers to try again.
inline constexpr std::chrono::seconds SLOW_START_AFTER{15};
inline constexpr std::string_view SLOW_START_TEXT =
    "Your practice is taking longer than usual to answer.";
inline constexpr std::string_view TRY_AGAIN_LABEL = "Try again";

// The name under which a damaged database of the profile is kept aside, dated; `taken` says
// whether a name is in use, and a number is added until one is free.
std::string set_aside_name(std::string_view file_name, int year, int month, int day,
                           const std::function<bool(const std::string&)>& taken);

}  // namespace orvane::shell
