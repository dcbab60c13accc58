#pragma once

#include <string_view>

#include "config/pages.h"
#include "shell/app.h"
#include "shell/url.h"

namespace orvane {

// The hosted service itself, as opposed to the other addresses that may stay in the window.
bool is_service_url(const shell::Url& url);

// The navigation policy: true when the address belongs in the window, false when it belongs in
// the default browser. Only the scheme and the host take part; for blob: that is the scheme and
// host of the origin the blob was made in.
bool is_allowed_url(const shell::Url& url);

// The navigation hook. An address that belongs in the window proceeds; any other goes to the
// default browser when the hand-off rules let it, and is stopped. An address that a frame may
// show in place, but the page itself may not, waits until the requester is known.
shell::NavigationVerdict handle_navigation(shell::App& app,
                                           const shell::NavigationRequest& request);

// The new-window hook: never allows a second window. An address of the service is shown in the
// main window instead, when the page itself or a click asked for it.
bool handle_new_window(shell::App& app, const shell::NavigationRequest& request);

}  // namespace orvane
