#include "window/connectivity.h"

#include <cstring>
#include <string>

#include "config/service.h"
#include "shell/recovery.h"

namespace orvane {
namespace {

template <class Address>
SocketAddress from(const Address& address) {
  SocketAddress result;
  std::memcpy(&result.storage, &address, sizeof(Address));
  result.length = sizeof(Address);
  return result;
}

std::optional<SocketAddress> ipv4_literal(const std::string& text, std::uint16_t port) {
  sockaddr_in address{};
  if (::inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) return std::nullopt;
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  return from(address);
}

std::optional<SocketAddress> ipv6_literal(const std::string& text, std::uint16_t port) {
  sockaddr_in6 address{};
  if (::inet_pton(AF_INET6, text.c_str(), &address.sin6_addr) != 1) return std::nullopt;
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  return from(address);
}

// A host that is to go into a URL writes an IPv6 address in brackets, so both forms count.
std::optional<SocketAddress> literal_address(std::string_view host, std::uint16_t port) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    return ipv6_literal(std::string(host.substr(1, host.size() - 2)), port);
  const std::string text(host);
  if (auto address = ipv4_literal(text, port)) return address;
  return ipv6_literal(text, port);
}

}  // namespace

std::optional<SocketAddress> first_candidate(const addrinfo* answers, std::uint16_t port) noexcept {
  for (const addrinfo* answer = answers; answer != nullptr; answer = answer->ai_next) {
    if (answer->ai_addr == nullptr) continue;
    if (answer->ai_family == AF_INET && answer->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in address;
      std::memcpy(&address, answer->ai_addr, sizeof(address));
      address.sin_port = htons(port);
      return from(address);
    }
    if (answer->ai_family == AF_INET6 && answer->ai_addrlen >= sizeof(sockaddr_in6)) {
      sockaddr_in6 address;
      std::memcpy(&address, answer->ai_addr, sizeof(address));
      address.sin6_port = htons(port);
      return from(address);
    }
  }
  return std::nullopt;
}

std::optional<SocketAddress> first_candidate(std::string_view host, std::uint16_t port) noexcept {
  try {
    // A name with a NUL in it would be resolved as the part before the NUL.
    if (host.empty() || host.find('\0') != std::string_view::npos) return std::nullopt;
    if (auto literal = literal_address(host, port)) return literal;
    // Brackets hold only an IPv6 address; some resolvers would look the text up as a name.
    if (host.front() == '[') return std::nullopt;

    if (!platform::sockets_ready()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answers = nullptr;
    const std::string name(host);
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &answers) != 0) return std::nullopt;
    auto candidate = first_candidate(answers, port);
    ::freeaddrinfo(answers);
    return candidate;
  } catch (...) {
    return std::nullopt;
  }
}

bool can_connect(std::string_view host, std::uint16_t port,
                 std::chrono::milliseconds timeout) noexcept {
  // Only the first address is ever tried: a host whose first answer is unreachable counts as
  // offline even if a later one would answer.
  const auto candidate = first_candidate(host, port);
  return candidate &&
         platform::connect_within(reinterpret_cast<const sockaddr*>(&candidate->storage),
                                  candidate->length, timeout);
}

bool is_online() noexcept {
  return can_connect(APP_HOST, APP_PORT, shell::REACHABILITY_TIMEOUT);
}

}  // namespace orvane
