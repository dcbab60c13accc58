#include "platform/net.h"

#include <algorithm>
#include <climits>

namespace orvane::platform {
namespace {

class Socket {
 public:
  explicit Socket(SOCKET socket) : socket_(socket) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (socket_ != INVALID_SOCKET) ::closesocket(socket_);
  }
  SOCKET get() const { return socket_; }

 private:
  SOCKET socket_;
};

}  // namespace

bool sockets_ready() noexcept {
  // Started once and left running: the process ends with it.
  static const bool ready = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

bool connect_within(const sockaddr* address, socklen_t length,
                    std::chrono::milliseconds timeout) noexcept {
  if (!sockets_ready()) return false;
  // Not inherited: a program that this one starts must not hold the connection open.
  Socket socket(::WSASocketW(address->sa_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                             WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
  if (socket.get() == INVALID_SOCKET) return false;
  u_long non_blocking = 1;
  if (::ioctlsocket(socket.get(), FIONBIO, &non_blocking) != 0) return false;
  if (::connect(socket.get(), address, length) == 0) return true;
  if (::WSAGetLastError() != WSAEWOULDBLOCK) return false;

  // select, not WSAPoll: WSAPoll on Windows 10 before version 2004 never reports a refused
  // connection. A refused or failed connection shows in the exception set. Nothing on
  // Windows interrupts the wait, so it needs no restart.
  const auto wait =
      std::clamp(timeout, std::chrono::milliseconds(0), std::chrono::milliseconds(INT_MAX));
  timeval limit{};
  limit.tv_sec = static_cast<long>(wait.count() / 1000);
  limit.tv_usec = static_cast<long>(wait.count() % 1000 * 1000);
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket.get(), &writable);
  FD_SET(socket.get(), &failed);
  if (::select(0, nullptr, &writable, &failed, &limit) <= 0) return false;
  if (FD_ISSET(socket.get(), &failed)) return false;
  int error = 0;
  int error_length = sizeof(error);
  if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                   &error_length) != 0)
    return false;
  return error == 0;
}

}  // namespace orvane::platform
