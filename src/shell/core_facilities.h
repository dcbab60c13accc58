#pragma once

#include <memory>
#include <vector>

#include "shell/app.h"

namespace orvane::shell {

// The shell's own facilities that pages may call: "app", "window", "webview" and "path" answer
// what has a meaning on this platform; "event", "image", "menu", "resources" and "tray" answer
// every command with an error that names it, as this shell has no such objects for pages.
std::vector<std::unique_ptr<Plugin>> make_core_plugins();

}  // namespace orvane::shell
