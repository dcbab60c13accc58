#include "window/connectivity.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "config/endpoints.h"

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

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Waits for the connection to finish, restarting after a signal with only the time left.
bool wait_writable(int fd, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  // poll counts in int milliseconds; longer waits are cut to what it can express.
  const auto deadline = Clock::now() + std::clamp(timeout, std::chrono::milliseconds(0),
                                                  std::chrono::milliseconds(INT_MAX));
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd entry{fd, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<long long>(left, 0, INT_MAX)));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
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

bool connect_within(const SocketAddress& address, std::chrono::milliseconds timeout) noexcept {
  Socket socket(
      ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (socket.fd() < 0) return false;
  if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) ==
      0)
    return true;
  // A connect interrupted by a signal goes on in the background, just like one in progress.
  if (errno != EINPROGRESS && errno != EINTR) return false;
  if (!wait_writable(socket.fd(), timeout)) return false;
  // A failed connection makes the socket writable too; only its pending error tells.
  int error = 0;
  socklen_t length = sizeof(error);
  if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
  return error == 0;
}

bool can_connect(std::string_view host, std::uint16_t port,
                 std::chrono::milliseconds timeout) noexcept {
  // Only the first address is ever tried: a host whose first answer is unreachable counts as
  // offline even if a later one would answer.
  const auto candidate = first_candidate(host, port);
  return candidate && connect_within(*candidate, timeout);
}

bool is_online() noexcept {
  return can_connect(APP_HOST, APP_PORT, std::chrono::seconds(4));
}

}  // namespace orvane
