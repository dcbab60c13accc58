#include "platform/net.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace orvane::platform {
namespace {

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

bool sockets_ready() noexcept {
  return true;
}

bool connect_within(const sockaddr* address, socklen_t length,
                    std::chrono::milliseconds timeout) noexcept {
  Socket socket(
      ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (socket.fd() < 0) return false;
  if (::connect(socket.fd(), address, length) == 0) return true;
  // A connect interrupted by a signal goes on in the background, just like one in progress.
  if (errno != EINPROGRESS && errno != EINTR) return false;
  if (!wait_writable(socket.fd(), timeout)) return false;
  // A failed connection makes the socket writable too; only its pending error tells.
  int error = 0;
  socklen_t error_length = sizeof(error);
  if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &error_length) != 0) return false;
  return error == 0;
}

}  // namespace orvane::platform
