/*
 * Works out how to reach an https address, directly or through proxies, from proxy settings in
 * text form, and builds and reads the opening messages of HTTP, SOCKS 5 and SOCKS 4 tunnels.
 * routes_to picks the automatic answer or the manual setting, applies its bypass list and has the
 * text parsed, each entry ending up in proxy_entry. The handshake functions keep no state and do
 * no input or output: the caller sends the bytes they build and passes in each answer from its
 * first byte.
 */
#include "shell/proxy_rules.h"

#include <charconv>

#include "shell/encoding.h"

namespace orvane::shell {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The pieces of `text` between any of `separators`, trimmed, the empty ones left out.
std::vector<std::string_view> pieces(std::string_view text, std::string_view separators) {
  // The pieces are views into `text`, so they hold only as long as its characters do.
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of(separators);
    const std::string_view piece = trimmed(text.substr(0, end));
    if (!piece.empty()) out.push_back(piece);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::optional<std::uint16_t> port_number(std::string_view digits) {
  // Five digits at most keep the value below 100000, so it cannot overflow; leading zeros pass,
  // "00080" being 80.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The end must be reached, or "80a" would pass as 80.
  if (error != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool is_host_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// "host", "host:port" or "[v6]:port" into its host and port; `fallback` when no port is given.
std::optional<std::pair<std::string, std::uint16_t>> host_and_port(std::string_view text,
                                                                   std::uint16_t fallback) {
  std::string_view host;
  std::string_view rest;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // A closing bracket at index 1 is "[]", an address with nothing in it.
    if (close == std::string_view::npos || close < 2) return std::nullopt;
    host = text.substr(1, close - 1);
    // Only the characters are checked, not the form of the address; a zone behind "%" is turned
    // down.
    for (char c : host)
      if (!(c == ':' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
            (c >= 'A' && c <= 'F')))
        return std::nullopt;
    rest = text.substr(close + 1);
  } else {
    // The split is at the first colon, so an IPv6 address without brackets fails: "fe80::1" leaves
    // ":1" as its port.
    const std::size_t colon = text.find(':');
    host = text.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    if (host.empty()) return std::nullopt;
    for (char c : host)
      if (!is_host_character(c)) return std::nullopt;
  }
  std::uint16_t port = fallback;
  if (!rest.empty()) {
    if (rest.front() != ':') return std::nullopt;
    // A trailing "/" is how some settings write a proxy's address.
    std::string_view digits = rest.substr(1);
    if (!digits.empty() && digits.back() == '/') digits.remove_suffix(1);
    const auto number = port_number(digits);
    if (!number) return std::nullopt;
    port = *number;
  }
  return std::pair{std::string(host), port};
}

// One proxy as a setting names it: "host:port", with a scheme of the proxy's own in front
// ("http://", "socks5://") or without, where `kind` is the default.
std::optional<ProxyRoute> proxy_entry(std::string_view text, ProxyRoute::Kind kind) {
  if (equals_ignoring_ascii_case(text, "DIRECT") || equals_ignoring_ascii_case(text, "direct://"))
    return ProxyRoute{};
  struct Scheme {
    std::string_view prefix;
    ProxyRoute::Kind kind;
  };
  static constexpr Scheme SCHEMES[] = {
      {"http://", ProxyRoute::Kind::http},     {"https://", ProxyRoute::Kind::https},
      {"socks://", ProxyRoute::Kind::socks4},  {"socks4://", ProxyRoute::Kind::socks4},
      {"socks5://", ProxyRoute::Kind::socks5},
  };
  for (const Scheme& scheme : SCHEMES) {
    if (text.size() > scheme.prefix.size() &&
        equals_ignoring_ascii_case(text.substr(0, scheme.prefix.size()), scheme.prefix)) {
      kind = scheme.kind;
      text.remove_prefix(scheme.prefix.size());
      break;
    }
  }
  if (text.find("://") != std::string_view::npos) return std::nullopt;
  const bool socks = kind == ProxyRoute::Kind::socks4 || kind == ProxyRoute::Kind::socks5;
  const std::uint16_t fallback = socks ? 1080 : kind == ProxyRoute::Kind::https ? 443 : 80;
  const auto address = host_and_port(text, fallback);
  if (!address) return std::nullopt;
  return ProxyRoute{kind, address->first, address->second};
}

// Whether `text` matches `pattern`, where "*" stands for any run of characters, as host names
// compare.
bool matches(std::string_view pattern, std::string_view text) {
  return matches_wildcards(pattern, text, {.ignore_case = true});
}

}  // namespace

std::vector<ProxyRoute> https_proxy_routes(std::string_view setting) {
  const std::vector<std::string_view> entries = pieces(setting, "; \t\r\n");
  std::vector<ProxyRoute> routes;
  if (entries.empty()) return routes;
  // As the web view reads it: a first entry without a scheme makes the setting one list for
  // every address.
  if (entries.front().find('=') == std::string_view::npos) {
    // Per-scheme entries after a bare first one are skipped: "a:1;https=b:2" gives a:1 alone.
    for (std::string_view entry : entries)
      if (entry.find('=') == std::string_view::npos)
        if (auto route = proxy_entry(entry, ProxyRoute::Kind::http)) routes.push_back(*route);
    return routes;
  }
  // Kept apart so that socks counts only when no https entry gave a route, wherever it stands:
  // "socks=c:1080;https=b:2" gives b:2 alone, "http=a:1;socks=c:1080" gives c:1080 as socks4.
  std::vector<ProxyRoute> socks;
  for (std::string_view entry : entries) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view scheme = trimmed(entry.substr(0, equals));
    const std::string_view proxy = trimmed(entry.substr(equals + 1));
    if (equals_ignoring_ascii_case(scheme, "https")) {
      if (auto route = proxy_entry(proxy, ProxyRoute::Kind::http)) routes.push_back(*route);
    } else if (equals_ignoring_ascii_case(scheme, "socks")) {
      if (auto route = proxy_entry(proxy, ProxyRoute::Kind::socks4)) socks.push_back(*route);
    }
  }
  return routes.empty() ? socks : routes;
}

std::vector<ProxyRoute> resolved_proxy_routes(std::string_view answer) {
  std::vector<ProxyRoute> routes;
  // There is no per-scheme form here: "=" cannot stand in a host, so "https=b:2" is dropped.
  for (std::string_view entry : pieces(answer, "; \t\r\n,"))
    if (auto route = proxy_entry(entry, ProxyRoute::Kind::http)) routes.push_back(*route);
  return routes;
}

bool bypasses_proxy(std::string_view bypass_list, std::string_view host, std::uint16_t port) {
  // An empty host would otherwise count as a name without a dot and match "*".
  if (host.empty()) return false;
  // The port is compared as text so that a rule may use "*" in it too: "a.com:80*" covers 80 and
  // 8080.
  const std::string port_text = std::to_string(port);
  for (std::string_view rule : pieces(bypass_list, "; \t\r\n,")) {
    if (equals_ignoring_ascii_case(rule, "<local>")) {
      // The colon test keeps IPv6 addresses such as "::1", which have no dot either, from passing
      // as local names.
      if (host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos)
        return true;
      continue;
    }
    // A scheme in front limits the rule to addresses of that scheme.
    if (const std::size_t scheme = rule.find("://"); scheme != std::string_view::npos) {
      if (!equals_ignoring_ascii_case(rule.substr(0, scheme), "https")) continue;
      rule.remove_prefix(scheme + 3);
    }
    // So does a port behind it; an IPv6 address is written in brackets.
    std::string_view pattern = rule;
    if (!pattern.empty() && pattern.front() == '[') {
      const std::size_t close = pattern.find(']');
      if (close == std::string_view::npos) continue;
      const std::string_view after = pattern.substr(close + 1);
      if (!after.empty() && (after.front() != ':' || !matches(after.substr(1), port_text)))
        continue;
      // The brackets come off because `host` is compared without them: "[::1]:443" checks the port
      // against "443" and the host against "::1".
      pattern = pattern.substr(1, close - 1);
    } else if (const std::size_t colon = pattern.rfind(':');
               colon != std::string_view::npos && pattern.find(':') == colon) {
      // Reached only when the rule has exactly one colon; "fe80::1" without brackets stays whole
      // as a host pattern.
      if (!matches(pattern.substr(colon + 1), port_text)) continue;
      pattern = pattern.substr(0, colon);
    }
    // A rule such as ":8080" names no host and is passed over.
    if (pattern.empty()) continue;
    // ".example.com" is every name within example.com.
    if (pattern.front() == '.') {
      // The dot stays in the pattern: "*.example.com" matches "a.example.com" but neither
      // "example.com" itself nor "badexample.com".
      std::string within = "*";
      within.append(pattern);
      if (matches(within, host)) return true;
      continue;
    }
    if (matches(pattern, host)) return true;
  }
  return false;
}

std::vector<ProxyRoute> routes_to(std::string_view host, std::uint16_t port,
                                  const std::optional<AutomaticProxyAnswer>& automatic,
                                  std::string_view manual_proxies, std::string_view manual_bypass) {
  std::vector<ProxyRoute> routes;
  // An automatic answer shuts out the manual setting even when it names no proxy or its bypass
  // list covers the host; the route is then direct.
  if (automatic) {
    if (automatic->named && !bypasses_proxy(automatic->bypass, host, port))
      routes = resolved_proxy_routes(automatic->proxies);
  } else if (!bypasses_proxy(manual_bypass, host, port)) {
    routes = https_proxy_routes(manual_proxies);
  }
  // This also covers a setting in which no entry could be read, and lets callers count on a first
  // route.
  if (routes.empty()) routes.push_back(ProxyRoute{});
  return routes;
}

std::string connect_request(std::string_view host, std::uint16_t port) {
  // Only an IPv6 address has a colon in it. The brackets keep its colons apart from the port's:
  // "::1" and 443 become "[::1]:443".
  const bool v6 = host.find(':') != std::string_view::npos;
  std::string authority;
  if (v6) authority += '[';
  authority.append(host);
  if (v6) authority += ']';
  authority += ':';
  authority += std::to_string(port);
  std::string request = "CONNECT ";
  request.append(authority).append(" HTTP/1.1\r\nHost: ").append(authority);
  request.append("\r\nProxy-Connection: keep-alive\r\n\r\n");
  return request;
}

// Meant to be called again with everything received so far until the answer is no longer
// incomplete.
ConnectAnswer read_connect_answer(std::string_view received) {
  const std::size_t end = received.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    // Whatever is there must still be able to become an HTTP head.
    constexpr std::string_view START = "HTTP/";
    if (received.size() >= CONNECT_ANSWER_LIMIT) return ConnectAnswer::refused;
    // Only as many bytes as have arrived are compared: "HT" may still become "HTTP/", "SSH" is
    // refused at once, and nothing received yet is incomplete.
    if (!START.starts_with(received.substr(0, START.size()))) return ConnectAnswer::refused;
    return ConnectAnswer::incomplete;
  }
  const std::string_view line = received.substr(0, received.find("\r\n"));
  // "HTTP/1.1 200 Connection established": a version, one space, three digits.
  if (!line.starts_with("HTTP/1.")) return ConnectAnswer::refused;
  const std::size_t space = line.find(' ');
  // Room for the space and three digits, which the reads below rely on. A line that ends right
  // after the code is accepted.
  if (space == std::string_view::npos || line.size() < space + 4) return ConnectAnswer::refused;
  const std::string_view code = line.substr(space + 1, 3);
  for (char c : code)
    if (c < '0' || c > '9') return ConnectAnswer::refused;
  // A fourth digit, as in "2000", must not pass for a 200.
  if (line.size() > space + 4 && line[space + 4] != ' ') return ConnectAnswer::refused;
  // A proxy that wants the user to sign in is the way out all the same: the web view asks the
  // user for the proxy's password (or signs in with the Windows account), which the offline
  // page would never do.
  if (code.front() == '2' || code == "407") return ConnectAnswer::through;
  return ConnectAnswer::refused;
}

namespace {

void append_port(std::string& out, std::uint16_t port) {
  // High byte first, as both SOCKS versions want it: 443 goes out as 0x01 0xbb.
  out += static_cast<char>(port >> 8);
  out += static_cast<char>(port & 0xff);
}

}  // namespace

std::string socks5_greeting() {
  // Version 5, one method on offer, and that method: no authentication. The length is given
  // because the last byte is zero and would otherwise end the text early.
  return std::string("\x05\x01\x00", 3);
}

SocksAnswer read_socks5_choice(std::string_view received) {
  if (received.size() < 2) return SocksAnswer::incomplete;
  // The answer is the version and the chosen method. Anything but the one method offered is
  // refused, including 0xff, by which a proxy accepts none.
  return received[0] == '\x05' && received[1] == '\x00' ? SocksAnswer::through
                                                        : SocksAnswer::refused;
}

std::optional<std::string> socks5_request(std::string_view host, std::uint16_t port) {
  // The name's length is sent in a single byte.
  if (host.empty() || host.size() > 255) return std::nullopt;
  // Version 5, connect, a reserved zero, and address type 3, a name, which is sent with its length
  // in front: "example.com" follows a byte of 11.
  std::string request("\x05\x01\x00\x03", 4);
  request += static_cast<char>(host.size());
  request.append(host);
  append_port(request, port);
  return request;
}

SocksAnswer read_socks5_reply(std::string_view received) {
  // The bound address that follows says nothing about whether the connection stands.
  if (received.size() < 2) return SocksAnswer::incomplete;
  // The second byte is the result, zero for success. The answer can be `through` while the rest of
  // the reply is still on its way.
  return received[0] == '\x05' && received[1] == '\x00' ? SocksAnswer::through
                                                        : SocksAnswer::refused;
}

std::string socks4_request(const unsigned char (&address)[4], std::uint16_t port) {
  // Version 4, connect. The port goes before the address here, the other way round from SOCKS 5.
  std::string request("\x04\x01", 2);
  append_port(request, port);
  for (unsigned char byte : address) request += static_cast<char>(byte);
  // An empty user name, ended by its zero byte.
  request += '\0';
  return request;
}

SocksAnswer read_socks4_reply(std::string_view received) {
  if (received.size() < 2) return SocksAnswer::incomplete;
  // A SOCKS 4 reply starts with zero, not with the version 4 of the request; 0x5a means granted.
  return received[0] == '\x00' && received[1] == '\x5a' ? SocksAnswer::through
                                                        : SocksAnswer::refused;
}

}  // namespace orvane::shell
