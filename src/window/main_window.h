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

// Managed state: the address of the service that another program asked for while the start-up
// check had not yet answered. The window goes there, rather than to APP_URL, once it has.
struct StartRequest {
  bool answered = false;
  std::optional<std::string> address;
};

// The start address chosen at start-up: the hosted application (or the address of the service
// asked for), or the built-in offline page, which then waits for that address.
shell::StartAddress start_address(bool online,
                                  const std::optional<std::string>& asked = std::nullopt);

// The origins whose pages may show desktop notifications: the service's own, and no other. A page
// from anywhere else, a frame of another site inside the service's page among them, is refused.
std::vector<std::string> notification_origins();

// Without a start address the window opens empty and waits for load_start_address.
shell::Result<shell::Window*> create_main_window(shell::App& app,
                                                 std::optional<shell::StartAddress> start);

// Sends the main window to its start address, if the window is still open.
void load_start_address(shell::App& app, const shell::StartAddress& start);

// Where the window starts before the start-up check has answered: on the guess that the service
// answers, the place the last run was left at (see place.h), else the application's home.
shell::StartAddress first_start_address(std::optional<std::string> place);

// What the start-up check's answer changes, the first page being on its way already: online,
// nothing; offline, the offline page waiting for the address asked for, unless the window shows
// a page by now (`shown`, as current_url gives it). A page that came is never replaced, and a
// stand-in that came already waits for the address that failed.
std::optional<shell::StartAddress> start_after_check(bool online, std::string_view shown,
                                                     const std::optional<std::string>& asked);

// The start-up check has answered: see start_after_check. Addresses asked for since were loaded
// as they came; offline, the page that waits goes to the last of them, else home.
void answer_start(shell::App& app, bool online);

// Shows an address of the service that another program asked for in the main window, and brings
// the window to the front. Before the start-up check has answered, it is also what an offline
// page would wait for. This is the one way such an address reaches the window.
void show_service_address(shell::App& app, const std::string& address);

// The main window's web view, or nothing when the window is closed (or has no web view).
shell::WebView* main_web_view(shell::App& app);

// Moves the main web view to "https://" + APP_HOST + path. Nothing happens without a main
// window.
void navigate_main(shell::App& app, std::string_view path);

}  // namespace orvane
