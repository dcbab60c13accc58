#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/proxy_rules.h"

namespace orvane::shell::windows {

// The ways out to https://host:port that the web view takes, from the user's proxy configuration
// as WinHTTP resolves it: automatic detection (WPAD) and a configuration script (PAC) first,
// then the manual proxy with its bypass list, else straight to the host. Asking the automatic
// configuration may take until `deadline`, and no longer. Blocks: run it off the main thread.
std::vector<ProxyRoute> proxy_routes_to(const std::string& host, std::uint16_t port,
                                        std::chrono::steady_clock::time_point deadline);

}  // namespace orvane::shell::windows
