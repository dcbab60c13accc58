/*
 * Tests whether a host accepts TCP connections by resolving its name and attempting a non-blocking
 * connect to each IPv4 or IPv6 address until one succeeds. All attempts share one deadline, fixed
 * before the lookup, so a slow address leaves less time for those after it.
 */
#include "shell/windows/win_reachability.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace orvane::shell::windows {

namespace {

using Clock = std::chrono::steady_clock;

bool connects(const addrinfo& address, Clock::time_point deadline) {
  SOCKET s = ::WSASocketW(address.ai_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                          WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return false;
  // A blocking connect would wait for the system's own timeout and ignore the deadline.
  u_long non_blocking = 1;
  bool reached = false;
  if (::ioctlsocket(s, FIONBIO, &non_blocking) == 0) {
    if (::connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) {
      reached = true;
    } else if (::WSAGetLastError() == WSAEWOULDBLOCK) {
      const auto left =
          std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      if (left.count() > 0) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        // timeval wants seconds and microseconds apart: 1,500,000 microseconds left become 1 and
        // 500,000.
        timeval wait{static_cast<long>(left.count() / 1000000),
                     static_cast<long>(left.count() % 1000000)};
        // Winsock reports a refused connect in the `failed` set, which ends the wait early; only a
        // writable socket counts as reached.
        reached = ::select(0, nullptr, &writable, &failed, &wait) > 0 && FD_ISSET(s, &writable);
      }
    }
  }
  ::closesocket(s);
  return reached;
}

}  // namespace

bool tcp_reachable(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  WSADATA data;
  // Each successful WSAStartup needs its own WSACleanup, so nothing between the two may return
  // early.
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  bool reached = false;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0) {
    for (addrinfo* a = found; a && !reached && Clock::now() < deadline; a = a->ai_next)
      if (a->ai_family == AF_INET || a->ai_family == AF_INET6) reached = connects(*a, deadline);
    ::freeaddrinfo(found);
  }
  ::WSACleanup();
  return reached;
}

}  // namespace orvane::shell::windows
