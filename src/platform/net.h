#pragma once

// The system's socket interface: the address types and the resolver come from here, the rest
// of the probe's system calls sit behind the two functions below.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <chrono>

namespace orvane::platform {

// Whether sockets and the resolver can be used. Windows needs them started once per process;
// the first call does that, and a failure counts as no network.
bool sockets_ready() noexcept;

// Opens a TCP connection to the address and closes it again; true when it opened within the
// time-out. A signal or an interrupted wait never cuts the time-out short.
bool connect_within(const sockaddr* address, socklen_t length,
                    std::chrono::milliseconds timeout) noexcept;

}  // namespace orvane::platform
