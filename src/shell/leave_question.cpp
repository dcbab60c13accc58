#include "shell/leave_question.h"

#include "shell/app.h"
#include "shell/url.h"
#include "shell/web_content.h"

namespace orvane::shell {

LeaveQuestion leave_question(std::string_view page, std::string_view service_host, bool way_back) {
  auto url = parse_url(page);
  if (url && (is_service_document(*url, service_host) || url->scheme == LOCAL_SCHEME))
    return {LeaveAsk::as_program, {}};
  if (way_back) return {LeaveAsk::leave_at_once, {}};
  // A page with no host to show (about:blank, data:) cannot say who it is: it still never
  // speaks as the program.
  const bool named = url && url->has_host && !url->host.empty();
  return {LeaveAsk::naming_site, named ? url->host : std::string("An embedded page")};
}

}  // namespace orvane::shell
