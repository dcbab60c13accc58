#pragma once

#include <memory>

#include "shell/app.h"

namespace orvane {

// The "window-state" facility: remembers each window's geometry and state across runs.
std::unique_ptr<shell::Plugin> make_window_state_plugin();

}  // namespace orvane
