#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

// One way out to an https address: straight to it, or through a proxy.
struct ProxyRoute {
  // socks4 is how the web view reads a bare "socks" proxy: the host's name is resolved here and
  // only its IPv4 address is sent; socks5 sends the name.
  enum class Kind { direct, http, https, socks4, socks5 };
  Kind kind = Kind::direct;
  std::string host;  // a name or an address, IPv6 without its brackets; empty when direct
  std::uint16_t port = 0;
  bool operator==(const ProxyRoute&) const = default;
};

// The proxies that a user's manual proxy setting (the Windows form, as WinINet keeps it and
// WinHTTP hands it on) names for an https address, in the order they are to be tried. Either one
// list for every kind of address ("proxy:8080", "a:1;b:2", "http://proxy"), or one per scheme
// ("http=a:1;https=b:2;socks=c:1080"), where the https one counts and socks stands in for a
// scheme without one. An entry that does not read as a proxy is left out; no proxy at all means
// straight to the address.
std::vector<ProxyRoute> https_proxy_routes(std::string_view setting);

// The proxies of an answer of the automatic configuration (WPAD or a PAC file, as WinHTTP gives
// it): every entry in order, "DIRECT" among them.
std::vector<ProxyRoute> resolved_proxy_routes(std::string_view answer);

// Whether a proxy bypass list ("<local>;*.example.com;10.*") says that `host` on `port` of an
// https address is reached without the proxy. Patterns are compared without regard to letter
// case and may use "*" for any run of characters; "<local>" stands for every name without a dot.
bool bypasses_proxy(std::string_view bypass_list, std::string_view host, std::uint16_t port);

// What the automatic configuration answered: named proxies (with their own bypass list), or
// straight to the address.
struct AutomaticProxyAnswer {
  bool named = false;
  std::string proxies;
  std::string bypass;
};

// The routes the web view takes to `host`:`port` of an https address: the automatic
// configuration's answer when it gave one, else the manual setting with its bypass list, else
// straight to the address. Never empty.
std::vector<ProxyRoute> routes_to(std::string_view host, std::uint16_t port,
                                  const std::optional<AutomaticProxyAnswer>& automatic,
                                  std::string_view manual_proxies, std::string_view manual_bypass);

// The request that asks an HTTP proxy for a tunnel to `host`:`port`.
std::string connect_request(std::string_view host, std::uint16_t port);

// What an HTTP proxy's answer to a CONNECT says, read from its first bytes.
enum class ConnectAnswer {
  incomplete,  // the head has not all arrived yet
  through,     // the tunnel is open, or the proxy wants the user to sign in first
  refused,     // any other answer, or one that is not HTTP
};
ConnectAnswer read_connect_answer(std::string_view received);

// The most of a CONNECT answer's head that is read before it counts as refused.
inline constexpr std::size_t CONNECT_ANSWER_LIMIT = 16 * 1024;

// What a SOCKS proxy's answer says so far: go on, or not.
using SocksAnswer = ConnectAnswer;

// SOCKS 5 (RFC 1928) without authentication, the only method the web view offers: the greeting,
// the proxy's choice of method, the request for a connection to `host`:`port` by name (none for
// a name longer than 255 bytes), and the proxy's reply.
std::string socks5_greeting();
SocksAnswer read_socks5_choice(std::string_view received);
std::optional<std::string> socks5_request(std::string_view host, std::uint16_t port);
SocksAnswer read_socks5_reply(std::string_view received);

// SOCKS 4: the request for a connection to the IPv4 address `address` (in network order, as
// four bytes) on `port`, and the proxy's reply.
std::string socks4_request(const unsigned char (&address)[4], std::uint16_t port);
SocksAnswer read_socks4_reply(std::string_view received);

}  // namespace orvane::shell
