#pragma once

#include <functional>

#include "shell/app.h"

namespace orvane {

// Runs once when the event loop is ready: the reachability check, the main window, the menu.
shell::Result<void> handle_setup(shell::App& app);

// handle_setup with the reachability check given: it runs in the background while the window and
// the menu are made, and its answer picks the address the window then loads.
shell::Result<void> start_up(shell::App& app, std::function<bool()> check);

// The application before it runs: facilities, managed state and handlers, in their order.
shell::AppDescription describe_app();

// The build-time context: configuration, window icon and the local page handler.
shell::AppContext make_app_context();

}  // namespace orvane
