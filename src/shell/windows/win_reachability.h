#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace orvane::shell::windows {

// Whether a TCP connection to `host` on `port` opens within `timeout`, trying the addresses the
// name resolves to one after another in the time that is left. Blocks: run it off the main
// thread. Every failure is false.
bool tcp_reachable(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace orvane::shell::windows
