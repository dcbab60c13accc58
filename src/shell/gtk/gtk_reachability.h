#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>

namespace orvane::shell::gtk {

// Whether `host` answers on `port`: a TCP connection opened, then closed at once. It takes the
// road the web view's own connections take, since an answer on any other road says nothing about
// whether the page will load: GIO's default proxy resolver (the desktop's settings, a PAC file or
// the environment) is asked for https://host, and a proxy it names is connected through (an HTTP
// proxy by CONNECT); otherwise every address the name resolves to is tried, IPv6 and IPv4 raced.
// The whole answer takes at most `bound`; every failure is false. `done` runs in the main context.
// Once `cancellable` (may be null) is cancelled, `done` is never called.
void check_reachable(const std::string& host, guint16 port, std::chrono::milliseconds bound,
                     GCancellable* cancellable, std::function<void(bool)> done);

// What a secure connection to a host did within its bound.
enum class SecureAnswer {
  answered,  // the TLS handshake ended, well or with an error of its own (a certificate)
  silent,    // the bound ran out before the handshake ended
  failed,    // no connection at all: the engine reports that failure by itself
};

// The same road as check_reachable, with a TLS handshake on top: whether `host` completes one
// within `bound`. Nothing is sent after the handshake.
void check_secure_answer(const std::string& host, guint16 port, std::chrono::milliseconds bound,
                         GCancellable* cancellable, std::function<void(SecureAnswer)> done);

}  // namespace orvane::shell::gtk
