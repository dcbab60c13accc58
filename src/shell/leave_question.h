#pragma once

// Who asks when a page's beforeunload wants to keep the user, and whether anyone asks at all.
// The program's own "Leave ORVANE?" stands for the service's unsaved work; another site's page
// on the sign-in path must not borrow it, and must not hold up the user's way back to the service.

#include <chrono>
#include <string>
#include <string_view>

namespace orvane::shell {

// How long a close waits for the page's answer before the window closes anyway: long enough for
// a page that is merely busy, short enough that the user never wonders whether the close was
// heard.
inline constexpr std::chrono::seconds CLOSE_GRACE{4};

enum class LeaveAsk {
  as_program,     // the program's own question, in its own name
  naming_site,    // a question that names the site whose page asks
  leave_at_once,  // nobody is asked: the page is left
};

struct LeaveQuestion {
  LeaveAsk ask = LeaveAsk::as_program;
  std::string site;  // naming_site: the host of the page that asks
};

// The page at `page` wants to keep the user. `way_back` is true when the program itself leaves
// the page for the service (the host bar's button, closing the sign-in popup, another program's
// request): a page that is neither the service's nor one of the program's own is then left
// without being asked.
LeaveQuestion leave_question(std::string_view page, std::string_view service_host, bool way_back);

}  // namespace orvane::shell
