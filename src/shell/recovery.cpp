#include "shell/recovery.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "shell/encoding.h"
#include "shell/url.h"

namespace orvane::shell {

RetryRule retry_rule(PageTrouble trouble) {
  switch (trouble) {
    case PageTrouble::unreachable:
      return {true, true};
    // Waiting does not mend a certificate; a new network can (a hotel's sign-in page that
    // intercepted the connection is gone once the user has signed in).
    case PageTrouble::certificate:
      return {false, true};
    // A service in maintenance or behind a failing proxy is back by itself, usually soon.
    case PageTrouble::unavailable:
      return {true, true};
    // A page that keeps ending its process is not tried again until the user asks.
    case PageTrouble::stopped:
      return {false, false};
    // Trying again by itself would send the same address to the browser again.
    case PageTrouble::sent_away:
      return {false, false};
  }
  return {};
}

std::chrono::seconds retry_delay(unsigned attempt) {
  // The first attempt comes soon: a laptop opened before its Wi-Fi has joined, or a service
  // that is just restarting, is usually back within seconds. After that every 30 s, doubling,
  // and never less often than every five minutes.
  if (attempt == 0) return std::chrono::seconds(5);
  const unsigned doublings = std::min(attempt - 1, 4u);
  return std::min(std::chrono::seconds(30) * (1u << doublings), std::chrono::seconds(300));
}

bool reloads_by_itself(std::optional<std::chrono::steady_clock::time_point> last_automatic_reload,
                       std::chrono::steady_clock::time_point now) {
  // Once a minute at most: a page that ends its process as soon as it loads would otherwise
  // reload for ever, and the user would see only flicker.
  return !last_automatic_reload || now - *last_automatic_reload >= AUTOMATIC_RELOAD_INTERVAL;
}

std::string location_replace_script(std::string_view url) {
  return "window.location.replace(" + script_string(url) + ")";
}

std::optional<std::string> link_for_browser(std::string_view link) {
  // Only what a browser shows as a page. A script, data or blob address means nothing outside
  // the page that made it, and the program's own pages exist only here.
  auto url = parse_url(link);
  if (!url || (url->scheme != "https" && url->scheme != "http") || !url->has_host ||
      url->host.empty())
    return std::nullopt;
  return url->serialize();
}

}  // namespace orvane::shell
