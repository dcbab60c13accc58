#pragma once

#include <string_view>

#include "config/pages.h"
#include "shell/app.h"
#include "shell/url.h"

namespace orvane {

// The scheme of the origin under which the shell serves the built-in pages.
inline constexpr std::string_view LOCAL_SCHEME = LOCAL_ORIGIN.substr(0, LOCAL_ORIGIN.find(':'));

// The host name under which a shell without a scheme of its own serves the built-in pages, over
// http or https. Nothing else exists under this name.
inline constexpr std::string_view LOCAL_HOST = "orvane.localhost";

// The hosted service itself, as opposed to the other addresses that may stay in the window.
bool is_service_url(const shell::Url& url);

// The navigation policy: true when the address belongs in the window, false when it belongs in
// the default browser. Only the scheme and the host take part.
bool is_allowed_url(const shell::Url& url);

// The navigation hook: true lets the navigation proceed in the window.
bool handle_navigation(shell::App& app, std::string_view url);

// The new-window hook: never allows a second window.
bool handle_new_window(shell::App& app, std::string_view url);

}  // namespace orvane
