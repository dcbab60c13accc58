#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::shell {

// Why the window cannot show a page.
enum class PageTrouble {
  unreachable,  // the network or the host failed before any answer
  certificate,  // the host's certificate could not be verified
  stopped,      // the process that ran the page ended, and will not be brought back by itself
  sent_away,    // the program's own load of the service was sent to a site the window does not
                // show, while the window had no page of its own to stay on
  unavailable,  // the service answered with a bare failure, or never completed a secure connection
};

struct PageFailure {
  PageTrouble trouble;
  std::string url;  // the page that could not be shown
};

// When a page that stands in for an address tries that address again by itself.
struct RetryRule {
  bool on_timer = false;
  bool on_network_change = false;
};

RetryRule retry_rule(PageTrouble trouble);

// How long a stand-in page waits before its attempt number `attempt` (0 for the first) to reach
// its address again.
std::chrono::seconds retry_delay(unsigned attempt);

// The least time between two reloads the window makes by itself after its page's process ended.
inline constexpr std::chrono::seconds AUTOMATIC_RELOAD_INTERVAL{60};

// Whether the window reloads its page by itself now that the page's process has ended, given
// when it last did so.
bool reloads_by_itself(std::optional<std::chrono::steady_clock::time_point> last_automatic_reload,
                       std::chrono::steady_clock::time_point now);

// How long a check of whether a host answers waits for the TCP handshake.
inline constexpr std::chrono::seconds REACHABILITY_TIMEOUT{4};

// A script that replaces the page shown by `url`, in the window's history as well.
std::string location_replace_script(std::string_view url);

// The address that "Open Link in Browser" hands to the default browser for a link, or nothing
// when the item has no business with that link.
std::optional<std::string> link_for_browser(std::string_view link);

}  // namespace orvane::shell
