#pragma once

#include <string>
#include <string_view>

#include "shell/app.h"

namespace orvane {

// Answers a menu event by the identifier of the chosen item.
void handle_menu_event(shell::App& app, const std::string& id);

// Moves the main web view to "https://" + APP_HOST + path.
void navigate_main(shell::App& app, std::string_view path);

}  // namespace orvane
