#include "shell/proxy_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::shell {

void PrintTo(const ProxyRoute& r, std::ostream* os) {
  static const char* const kinds[] = {"direct", "http", "https", "socks"};
  *os << kinds[static_cast<int>(r.kind)] << " " << r.host << ":" << r.port;
}

namespace {

using Kind = ProxyRoute::Kind;
using Routes = std::vector<ProxyRoute>;

const ProxyRoute DIRECT{};

ProxyRoute http(std::string host, std::uint16_t port) {
  return {Kind::http, std::move(host), port};
}

struct RoutesCase {
  const char* setting;
  Routes expected;
};

TEST(HttpsProxyRoutes, ManualSettingsAsWindowsWritesThem) {
  const RoutesCase cases[] = {
      {"", {}},
      {"   ", {}},
      {"proxy.firm.example:8080", {http("proxy.firm.example", 8080)}},
      {"proxy.firm.example", {http("proxy.firm.example", 80)}},
      {"http://proxy.firm.example:3128", {http("proxy.firm.example", 3128)}},
      {"http://proxy.firm.example:3128/", {http("proxy.firm.example", 3128)}},
      {"a:1;b:2", {http("a", 1), http("b", 2)}},
      {"a:1 b:2", {http("a", 1), http("b", 2)}},
      {"10.0.0.1:8080", {http("10.0.0.1", 8080)}},
      {"[fd00::1]:8080", {http("fd00::1", 8080)}},
      {"https://secure.proxy:8443", {{Kind::https, "secure.proxy", 8443}}},
      {"socks5://s:1081", {{Kind::socks, "s", 1081}}},
      // One per scheme: only the https one serves an https address.
      {"http=a:1;https=b:2;ftp=c:3", {http("b", 2)}},
      {"HTTPS=b:2", {http("b", 2)}},
      {"http=a:1;ftp=c:3", {}},
      // socks stands in for a scheme that has none.
      {"http=a:1;socks=s:1080", {{Kind::socks, "s", 1080}}},
      {"socks=s", {{Kind::socks, "s", 1080}}},
      {"https=b:2;socks=s:1080", {http("b", 2)}},
      // A first entry without a scheme makes it one list for every address.
      {"a:1;https=b:2", {http("a", 1)}},
      // What does not read as a proxy is left out, the rest kept.
      {"a:0;b:65536;c:x;d:-1;e:2", {http("e", 2)}},
      {"ftp://a:1;b:2", {http("b", 2)}},
      {"a b:c:d", {http("a", 80)}},
      {"[fd00::1:8080", {}},
      {"[]:80", {}},
      {"bad host:1", {http("bad", 80), http("host", 1)}},
      {"h\xc3\xa9:1", {}},
      {"a:1:2", {}},
      {"=b:2", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(https_proxy_routes(c.setting), c.expected) << c.setting;
}

TEST(ResolvedProxyRoutes, EveryEntryInOrderDirectAmongThem) {
  const RoutesCase cases[] = {
      {"", {}},
      {"127.0.0.1:3130", {http("127.0.0.1", 3130)}},
      {"a:1; b:2", {http("a", 1), http("b", 2)}},
      {"a:1;DIRECT", {http("a", 1), DIRECT}},
      {"direct", {DIRECT}},
      {"a:1,b:2", {http("a", 1), http("b", 2)}},
      {"x=y;a:1", {http("a", 1)}},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved_proxy_routes(c.setting), c.expected) << c.setting;
}

struct BypassCase {
  const char* list;
  const char* host;
  bool bypassed;
};

TEST(BypassesProxy, PatternsAsWindowsReadsThem) {
  const BypassCase cases[] = {
      {"", "orvane.example", false},
      {"<local>", "intranet", true},
      {"<local>", "orvane.example", false},
      {"<LOCAL>", "intranet", true},
      {"<local>", "fd00::1", false},
      {"orvane.example", "orvane.example", true},
      {"ORVANE.Example", "orvane.example", true},
      {"orvane.example", "app.orvane.example", false},
      {"*.orvane.example", "app.orvane.example", true},
      {"*.orvane.example", "orvane.example", false},
      {"*orvane.example", "orvane.example", true},
      {".orvane.example", "app.orvane.example", true},
      {"*.example", "orvane.example", true},
      {"*", "orvane.example", true},
      {"10.*", "10.1.2.3", true},
      {"10.*", "110.1.2.3", false},
      {"other.example; *.corp ;orvane.example", "orvane.example", true},
      {"other.example,orvane.example", "orvane.example", true},
      {"other.example orvane.example", "orvane.example", true},
      // A scheme or a port limits the rule to https addresses on 443.
      {"https://orvane.example", "orvane.example", true},
      {"http://orvane.example", "orvane.example", false},
      {"orvane.example:443", "orvane.example", true},
      {"orvane.example:8443", "orvane.example", false},
      {"orvane.example:*", "orvane.example", true},
      {"[fd00::1]", "fd00::1", true},
      {"[fd00::1]:443", "fd00::1", true},
      {"[fd00::1]:80", "fd00::1", false},
      {"[fd00::1", "fd00::1", false},
      {"orvane.exam", "orvane.example", false},
      {":443", "orvane.example", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bypasses_proxy(c.list, c.host, 443), c.bypassed) << c.list << " / " << c.host;
}

struct ChoiceCase {
  const char* what;
  std::optional<AutomaticProxyAnswer> automatic;
  const char* manual;
  const char* bypass;
  Routes expected;
};

TEST(RoutesTo, AutomaticAnswerFirstThenTheManualSettingThenDirect) {
  const ChoiceCase cases[] = {
      {"nothing set", std::nullopt, "", "", {DIRECT}},
      {"manual", std::nullopt, "p:8080", "", {http("p", 8080)}},
      {"manual, bypassed", std::nullopt, "p:8080", "<local>;orvane.example", {DIRECT}},
      {"manual, no https proxy", std::nullopt, "http=p:8080", "", {DIRECT}},
      {"manual, unreadable", std::nullopt, "p:0", "", {DIRECT}},
      {"automatic, named",
       AutomaticProxyAnswer{true, "a:1;DIRECT", ""},
       "p:8080",
       "",
       {http("a", 1), DIRECT}},
      {"automatic, straight", AutomaticProxyAnswer{false, "", ""}, "p:8080", "", {DIRECT}},
      {"automatic, its bypass", AutomaticProxyAnswer{true, "a:1", "*.example"}, "", "", {DIRECT}},
      {"automatic, the manual bypass does not apply",
       AutomaticProxyAnswer{true, "a:1", ""},
       "",
       "orvane.example",
       {http("a", 1)}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(routes_to("orvane.example", 443, c.automatic, c.manual, c.bypass), c.expected)
        << c.what;
}

TEST(ConnectRequest, NamesTheHostAndPortTwice) {
  EXPECT_EQ(connect_request("orvane.example", 443),
            "CONNECT orvane.example:443 HTTP/1.1\r\nHost: orvane.example:443\r\n"
            "Proxy-Connection: keep-alive\r\n\r\n");
  EXPECT_EQ(connect_request("fd00::1", 443).substr(0, 31), "CONNECT [fd00::1]:443 HTTP/1.1\r");
}

struct AnswerCase {
  std::string received;
  ConnectAnswer answer;
};

TEST(ReadConnectAnswer, OpenOrSignInGoesThroughEverythingElseIsRefused) {
  const AnswerCase cases[] = {
      {"", ConnectAnswer::incomplete},
      {"HT", ConnectAnswer::incomplete},
      {"HTTP/1.1 200 Connection established\r\n", ConnectAnswer::incomplete},
      {"HTTP/1.1 200 Connection established\r\n\r\n", ConnectAnswer::through},
      {"HTTP/1.0 200 OK\r\nVia: p\r\n\r\n", ConnectAnswer::through},
      {"HTTP/1.1 204 No Content\r\n\r\n", ConnectAnswer::through},
      {"HTTP/1.1 200\r\n\r\n", ConnectAnswer::through},
      {"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: NTLM\r\n\r\n",
       ConnectAnswer::through},
      {"HTTP/1.1 403 Forbidden\r\n\r\n", ConnectAnswer::refused},
      {"HTTP/1.1 502 Bad Gateway\r\n\r\n", ConnectAnswer::refused},
      {"HTTP/1.1 301 Moved\r\nLocation: x\r\n\r\n", ConnectAnswer::refused},
      {"HTTP/1.1 2000 Odd\r\n\r\n", ConnectAnswer::refused},
      {"HTTP/1.1 20x\r\n\r\n", ConnectAnswer::refused},
      {"HTTP/2 200\r\n\r\n", ConnectAnswer::refused},
      {"SSH-2.0-OpenSSH\r\n", ConnectAnswer::refused},
      {"\x16\x03\x01", ConnectAnswer::refused},
      {"HTTP/1.1 200 " + std::string(CONNECT_ANSWER_LIMIT, 'x'), ConnectAnswer::refused},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_connect_answer(c.received), c.answer) << c.received.substr(0, 60);
}

}  // namespace
}  // namespace orvane::shell
