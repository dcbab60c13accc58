#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace orvane {

inline constexpr const char* MAIN_WINDOW = "main";

// Presents the web view as Safari on macOS on every system, with the product token after it:
// the service may recognise the desktop client by that token.
std::string desktop_user_agent();

// The start address chosen at start-up: the hosted application, or the built-in offline page.
shell::StartAddress start_address(bool online);

// The origins whose pages may show desktop notifications: the service's own, and no other. A page
// from anywhere else, a frame of another site inside the service's page among them, is refused.
std::vector<std::string> notification_origins();

shell::Result<shell::Window*> create_main_window(shell::App& app, shell::StartAddress start);

}  // namespace orvane
