#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace orvane::shell::windows {

// Whether a TCP connection to `host` on `port` opens within `timeout`, by the road the web
// view's own connections take, since an answer on any other road says nothing about whether the
// page will load: the user's proxy configuration as WinHTTP resolves it for https://host:port
// (win_proxy.h), through each proxy it names in turn (an HTTP proxy asked by CONNECT, a SOCKS
// proxy in its version 5 or 4, a proxy spoken to over TLS taken at its answer), or straight to
// the host, trying the addresses the name resolves to one after another in the time that is
// left. Blocks: run it off the main thread. Every failure is false.
bool tcp_reachable(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace orvane::shell::windows
