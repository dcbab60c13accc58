#pragma once

#include "shell/app.h"

namespace orvane {

// Builds the application menu and attaches it to the application.
shell::Result<void> build_app_menu(shell::App& app);

}  // namespace orvane
