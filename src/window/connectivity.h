#pragma once

#include <functional>

#include "shell/app.h"

namespace orvane {

// Whether the service answers: a TCP connection to APP_HOST port 443, by the road the web view
// will take (the system's proxy, every address of the name), within 4 seconds. `done` gets the
// answer on the main thread; every failure counts as offline.
void is_online(shell::App& app, std::function<void(shell::App&, bool)> done);

}  // namespace orvane
