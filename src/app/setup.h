#pragma once

#include "shell/app.h"

namespace orvane {

// Runs once when the event loop is ready: the reachability check, the main window, the menu.
shell::Result<void> handle_setup(shell::App& app);

// The application before it runs: facilities, managed state and handlers, in their order.
shell::AppDescription describe_app();

// The build-time context: configuration, window icon and the local page handler.
shell::AppContext make_app_context();

}  // namespace orvane
