#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/net.h"

namespace orvane {

// Whether a TCP connection to APP_HOST port 443 opens within 4 seconds. Never fails: every
// error counts as false.
bool is_online() noexcept;

// The probe behind is_online, for any host, port and time-out.
bool can_connect(std::string_view host, std::uint16_t port,
                 std::chrono::milliseconds timeout) noexcept;

// One address to connect to, with its port.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  int family() const { return storage.ss_family; }
};

// The one address that the probe tries for a host: the host itself when it is a literal IPv4
// or IPv6 address (bracketed or not), else the first IPv4 or IPv6 answer of the resolver.
// Empty when the name does not resolve to either.
std::optional<SocketAddress> first_candidate(std::string_view host, std::uint16_t port) noexcept;

// The first IPv4 or IPv6 entry of a resolver's answer list, with the port set.
std::optional<SocketAddress> first_candidate(const addrinfo* answers, std::uint16_t port) noexcept;

}  // namespace orvane
