#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/service.h"
#include "shell/app.h"

namespace orvane {

// Presents the web view as Safari on macOS on every system, with the product token after it:
// the service may recognise the desktop client by that token.
std::string desktop_user_agent();

// The start address chosen at start-up: the hosted application, or the built-in offline page.
// Online, a place to come back to (see place.h) replaces the application's home.
shell::StartAddress start_address(bool online, std::optional<std::string> place = std::nullopt);

// The origins whose pages may show desktop notifications: the service's own, and no other. A page
// from anywhere else, a frame of another site inside the service's page among them, is refused.
std::vector<std::string> notification_origins();

// Without a start address the window opens empty and waits for load_start_address.
shell::Result<shell::Window*> create_main_window(shell::App& app,
                                                 std::optional<shell::StartAddress> start);

// Sends the main window to its start address, if the window is still open.
void load_start_address(shell::App& app, const shell::StartAddress& start);

// The main window's web view, or nothing when the window is closed (or has no web view).
shell::WebView* main_web_view(shell::App& app);

// Moves the main web view to "https://" + APP_HOST + path. Nothing happens without a main
// window.
void navigate_main(shell::App& app, std::string_view path);

}  // namespace orvane
