#include "shell/windows/win_reachability.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/proxy_rules.h"
#include "shell/windows/win_proxy.h"
#include "shell/windows/win_variant.h"

namespace orvane::shell::windows {

namespace {

using Clock = std::chrono::steady_clock;

timeval wait_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  const auto micros = std::max<std::int64_t>(left.count(), 0);
  return timeval{static_cast<long>(micros / 1000000), static_cast<long>(micros % 1000000)};
}

// Waits until `s` can be written (`write`) or read, or has failed; false at the deadline.
bool ready(SOCKET s, bool write, Clock::time_point deadline) {
  if (Clock::now() >= deadline) return false;
  fd_set wanted, failed;
  FD_ZERO(&wanted);
  FD_ZERO(&failed);
  FD_SET(s, &wanted);
  FD_SET(s, &failed);
  timeval wait = wait_until(deadline);
  const int answer =
      ::select(0, write ? nullptr : &wanted, write ? &wanted : nullptr, &failed, &wait);
  return answer > 0 && FD_ISSET(s, &wanted) && !FD_ISSET(s, &failed);
}

// A connected socket to one address, or INVALID_SOCKET.
SOCKET connected(const addrinfo& address, Clock::time_point deadline) {
  SOCKET s = ::WSASocketW(address.ai_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                          WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return s;
  u_long non_blocking = 1;
  if (::ioctlsocket(s, FIONBIO, &non_blocking) == 0) {
    if (::connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return s;
    if (::WSAGetLastError() == WSAEWOULDBLOCK && ready(s, true, deadline)) return s;
  }
  ::closesocket(s);
  return INVALID_SOCKET;
}

// A connected socket to `host`, trying the addresses it resolves to one after another.
SOCKET connected(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  SOCKET s = INVALID_SOCKET;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return s;
  for (addrinfo* a = found; a && s == INVALID_SOCKET && Clock::now() < deadline; a = a->ai_next)
    if (a->ai_family == AF_INET || a->ai_family == AF_INET6) s = connected(*a, deadline);
  ::freeaddrinfo(found);
  return s;
}

// Sends `request` on `s` and reads until `answer` says whether the proxy lets the connection on.
bool asked(SOCKET s, std::string_view request, ConnectAnswer (*answer)(std::string_view),
           Clock::time_point deadline) {
  std::size_t sent = 0;
  while (sent < request.size()) {
    if (!ready(s, true, deadline)) return false;
    const int n = ::send(s, request.data() + sent, static_cast<int>(request.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  std::string received;
  char buffer[2048];
  while (true) {
    switch (answer(received)) {
      case ConnectAnswer::through:
        return true;
      case ConnectAnswer::refused:
        return false;
      case ConnectAnswer::incomplete:
        break;
    }
    if (!ready(s, false, deadline)) return false;
    const int n = ::recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    received.append(buffer, static_cast<std::size_t>(n));
  }
}

// SOCKS 4 carries an IPv4 address only: the name is resolved here, as the web view does.
std::optional<std::string> socks4_request_for(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  std::optional<std::string> request;
  if (found && found->ai_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    unsigned char address[4];
    std::memcpy(address, &v4->sin_addr, 4);
    request = socks4_request(address, port);
  }
  ::freeaddrinfo(found);
  return request;
}

// `socks4`: the SOCKS 4 request, made before the proxy is connected to.
bool led_on(SOCKET s, const ProxyRoute& route, const std::string& host, std::uint16_t port,
            const std::optional<std::string>& socks4, Clock::time_point deadline) {
  switch (route.kind) {
    case ProxyRoute::Kind::http:
      return asked(s, connect_request(host, port), read_connect_answer, deadline);
    case ProxyRoute::Kind::socks5: {
      const auto request = socks5_request(host, port);
      return request && asked(s, socks5_greeting(), read_socks5_choice, deadline) &&
             asked(s, *request, read_socks5_reply, deadline);
    }
    case ProxyRoute::Kind::socks4:
      return socks4 && asked(s, *socks4, read_socks4_reply, deadline);
    case ProxyRoute::Kind::https:
      // A proxy spoken to over TLS is taken to lead on once it answers: asking it for the host
      // would take a TLS client of our own.
      return true;
    case ProxyRoute::Kind::direct:
      break;
  }
  return true;
}

bool reached_by(const ProxyRoute& route, const std::string& host, std::uint16_t port,
                Clock::time_point deadline) {
  if (route.kind == ProxyRoute::Kind::direct) {
    const SOCKET s = connected(host, port, deadline);
    if (s == INVALID_SOCKET) return false;
    ::closesocket(s);
    return true;
  }
  // A name that does not resolve here cannot be asked for: the proxy is not troubled.
  std::optional<std::string> socks4;
  if (route.kind == ProxyRoute::Kind::socks4 && !(socks4 = socks4_request_for(host, port)))
    return false;
  const SOCKET s = connected(route.host, route.port, deadline);
  if (s == INVALID_SOCKET) return false;
  const bool reached = led_on(s, route, host, port, socks4, deadline);
  ::closesocket(s);
  return reached;
}

bool check(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  bool reached = false;
  for (const ProxyRoute& route : proxy_routes_to(host, port, deadline)) {
    if (Clock::now() >= deadline) break;
    if ((reached = reached_by(route, host, port, deadline))) break;
  }
  ::WSACleanup();
  return reached;
}

struct Answer {
  std::mutex lock;
  std::condition_variable given;
  bool done = false;
  bool reached = false;
};

}  // namespace

bool tcp_reachable(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Neither the name resolver nor automatic proxy detection has a bound of its own: the check
  // runs apart, and an answer that comes too late is not waited for.
  auto answer = std::make_shared<Answer>();
  std::thread([answer, host, port, deadline] {
    const bool reached = check(host, port, deadline);
    std::lock_guard<std::mutex> held(answer->lock);
    answer->done = true;
    answer->reached = reached;
    answer->given.notify_all();
  }).detach();
  std::unique_lock<std::mutex> held(answer->lock);
  answer->given.wait_until(held, deadline, [&] { return answer->done; });
  const bool reached = answer->done && answer->reached;
  if (variant::logs_desktop) {
    std::fprintf(stderr, "reachability check: %s\n", reached ? "reachable" : "unreachable");
    std::fflush(stderr);
  }
  return reached;
}

}  // namespace orvane::shell::windows
