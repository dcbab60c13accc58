#pragma once

#include <string>
#include <string_view>

#include "shell/app.h"

namespace orvane {

// Answers a menu event by the identifier of the chosen item.
void handle_menu_event(shell::App& app, const std::string& id);

}  // namespace orvane
