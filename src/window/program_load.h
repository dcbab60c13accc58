#pragma once

// The program's own loads of the service: at start-up, from the offline page's button, from
// another program, from the host bar's way back. The window shows nothing of the service yet
// (the splash, a built-in page, another site's page), but what it asked for is the service's
// page, so the service's redirects follow the rules of a service page: a sign-in host stays, any
// other host goes to the browser.

#include "shell/app.h"

namespace orvane {

// The request as the navigation rules take it: one that is the page's own document in the
// program's load of a service address counts as started by the service's page at that address.
// Any other request is left as it is.
shell::NavigationRequest as_decided(const shell::NavigationRequest& request);

}  // namespace orvane
