#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace orvane {

// Whether a TCP connection to APP_HOST port 443 opens within 4 seconds. Never fails: every
// error counts as false.
bool is_online();

// The probe behind is_online, for any host, port and time-out.
bool can_connect(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace orvane
