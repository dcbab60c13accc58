#include "window/program_load.h"

#include "window/navigation.h"

namespace orvane {

shell::NavigationRequest as_decided(const shell::NavigationRequest& request) {
  // A frame's move or a request the shell could not place belongs to whatever page is shown.
  if (request.from != shell::Requester::page || request.program_load.empty()) return request;
  auto start = shell::parse_url(request.program_load);
  if (!start || !is_service_url(*start)) return request;
  shell::NavigationRequest decided = request;
  decided.current_document = request.program_load;
  decided.started_by = shell::Requester::page;
  return decided;
}

}  // namespace orvane
