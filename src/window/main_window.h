#pragma once

#include <string>
#include <string_view>

#include "shell/app.h"

namespace orvane {

inline constexpr const char* MAIN_WINDOW = "main";

// Presents the web view as Safari on macOS on every system, with the product token after it:
// the service may recognise the desktop client by that token.
std::string desktop_user_agent();

// The start address chosen at start-up: the hosted application, or the built-in offline page.
shell::StartAddress start_address(bool online);

shell::Result<shell::Window*> create_main_window(shell::App& app, shell::StartAddress start);

// Moves the main web view to "https://" + APP_HOST + path. Nothing happens without a main
// window.
void navigate_main(shell::App& app, std::string_view path);

}  // namespace orvane
