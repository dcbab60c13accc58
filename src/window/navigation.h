#pragma once

#include <string_view>

#include "shell/app.h"

namespace orvane {

// The navigation hook: true lets the navigation proceed in the window.
bool handle_navigation(shell::App& app, std::string_view url);

// The new-window hook: never allows a second window.
bool handle_new_window(shell::App& app, std::string_view url);

}  // namespace orvane
