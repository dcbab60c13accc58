#include "shell/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane::shell {
namespace {

struct Serialization {
  std::string input;
  std::string expected;
};

// Inputs that parse, and the text the parsed URL writes back.
const std::vector<Serialization> kSerializations = {
    // Scheme and host are lower-cased; the default port disappears; an empty path becomes "/".
    {"HTTPS://ORVANE.EXAMPLE", "https://orvane.example/"},
    {"https://orvane.example/app?x=1#top", "https://orvane.example/app?x=1#top"},
    {"https://orvane.example:443/app", "https://orvane.example/app"},
    {"https://orvane.example:0443/", "https://orvane.example/"},
    {"https://orvane.example:8443/", "https://orvane.example:8443/"},
    {"https://orvane.example:/", "https://orvane.example/"},
    {"http://orvane.example:80/", "http://orvane.example/"},
    {"http://orvane.example:443/", "http://orvane.example:443/"},
    {"ws://orvane.example:80/", "ws://orvane.example/"},
    {"wss://orvane.example:443/", "wss://orvane.example/"},
    {"ftp://orvane.example:21/", "ftp://orvane.example/"},
    {"https://orvane.example?", "https://orvane.example/?"},
    {"https://orvane.example#", "https://orvane.example/#"},
    // Surrounding controls and spaces go, and so do tabs and newlines anywhere.
    {" \x01 https://orvane.exa\tmple/a\npp\r \x1f", "https://orvane.example/app"},
    // Slashes: any number, either kind, or none at all for a special scheme.
    {"https:orvane.example/app", "https://orvane.example/app"},
    {"https:///orvane.example/", "https://orvane.example/"},
    {"https:\\\\orvane.example\\app\\x", "https://orvane.example/app/x"},
    // User information: the last "@" ends it, the first ":" splits it.
    {"https://user:pa:ss@orvane.example/", "https://user:pa%3Ass@orvane.example/"},
    {"https://user:@orvane.example/", "https://user@orvane.example/"},
    {"https://:secret@orvane.example/", "https://:secret@orvane.example/"},
    {"https://a@b@evil.test/", "https://a%40b@evil.test/"},
    {"https://orvane.example:443@evil.test", "https://orvane.example:443@evil.test/"},
    {"https://evil.test\\@orvane.example", "https://evil.test/@orvane.example"},
    // Hosts: percent-decoding, international names, numbers in their many spellings.
    {"https://orvane%2Eexample/", "https://orvane.example/"},
    {"https://b%C3%BCcher.example/", "https://xn--bcher-kva.example/"},
    {"https://B\xc3\x9c"
     "CHER.example/",
     "https://xn--bcher-kva.example/"},
    {"https://\xef\xbd\x8f\xef\xbd\x92\xef\xbd\x96\xef\xbd\x81\xef\xbd\x8e\xef\xbd\x85.example/",
     "https://orvane.example/"},
    {"https://XN--BCHER-KVA.example/", "https://xn--bcher-kva.example/"},
    {"https://orvane.example./", "https://orvane.example./"},
    {"https://0x7f.1/", "https://127.0.0.1/"},
    {"https://0177.0.0.1/", "https://127.0.0.1/"},
    {"https://2130706433/", "https://127.0.0.1/"},
    {"https://0x/", "https://0.0.0.0/"},
    {"https://1.2.3.4./", "https://1.2.3.4/"},
    {"https://[0:0::1]/", "https://[::1]/"},
    {"https://[::FFFF:192.168.0.1]/", "https://[::ffff:c0a8:1]/"},
    {"https://[1:0:0:2:0:0:0:3]/", "https://[1:0:0:2::3]/"},
    {"https://[1:0:0:2:0:0:3:4]/", "https://[1::2:0:0:3:4]/"},
    {"https://[0:1:2:3:4:5:6:7]/", "https://[0:1:2:3:4:5:6:7]/"},
    {"https://[::]/", "https://[::]/"},
    // Paths: dot segments resolved, unsafe characters encoded, "%" left alone.
    {"https://orvane.example/a/./b/../c/%2e%2E/d", "https://orvane.example/a/d"},
    {"https://orvane.example/a/..", "https://orvane.example/"},
    {"https://orvane.example/a b<c>\"{}^`%41",
     "https://orvane.example/a%20b%3Cc%3E%22%7B%7D%5E%60%41"},
    {"https://orvane.example/d\xc3\xa9j\xc3\xa0", "https://orvane.example/d%C3%A9j%C3%A0"},
    {"https://orvane.example/?q='a b'#f g`", "https://orvane.example/?q=%27a%20b%27#f%20g%60"},
    {"foo://host/?q='a b'", "foo://host/?q='a%20b'"},
    // Files.
    {"file:///home/user/a.txt", "file:///home/user/a.txt"},
    {"file://LOCALHOST/etc", "file:///etc"},
    {"file://server/share", "file://server/share"},
    {"file://C:/x", "file:///C:/x"},
    {"file:c:\\x\\..\\y", "file:///c:/y"},
    {"file:///C:/..", "file:///C:/"},
    // Schemes without special handling.
    {"about:blank", "about:blank"},
    {"data:text/html,<b>hi</b>", "data:text/html,<b>hi</b>"},
    {"blob:https://orvane.example/0c1d", "blob:https://orvane.example/0c1d"},
    {"mailto:someone@example.com?subject=Hi there",
     "mailto:someone@example.com?subject=Hi%20there"},
    {"tel:+1-555-0100", "tel:+1-555-0100"},
    {"javascript:alert(1)", "javascript:alert(1)"},
    {"sc:a b ?q", "sc:a b%20?q"},
    {"orvane://localhost/offline.html", "orvane://localhost/offline.html"},
    {"orvane://LocalHost/x", "orvane://LocalHost/x"},
    {"foo://", "foo://"},
    {"foo:///x", "foo:///x"},
    {"foo://[0::1]:7/", "foo://[::1]:7/"},
    {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
    {"web+demo:/..//x", "web+demo:/.//x"},
};

TEST(ParseUrl, SerializesWhatItParses) {
  for (const auto& [input, expected] : kSerializations) {
    auto url = parse_url(input);
    ASSERT_TRUE(url) << input << ": " << url.error().message;
    EXPECT_EQ(url->serialize(), expected) << input;
  }
}

TEST(ParseUrl, ReadsItsOwnSerializationBackUnchanged) {
  for (const auto& [input, expected] : kSerializations) {
    auto again = parse_url(expected);
    ASSERT_TRUE(again) << expected;
    EXPECT_EQ(again->serialize(), expected);
  }
}

TEST(ParseUrl, KeepsTheParts) {
  struct Parts {
    std::string input;
    std::string scheme, username, password, host;
    bool has_host;
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query, fragment;
  };
  const std::vector<Parts> cases = {
      {"https://u:p@Orvane.Example:8443/app/tasks?filter=mine#top", "https", "u", "p",
       "orvane.example", true, 8443, "/app/tasks", "filter=mine", "top"},
      {"https://orvane.example:443", "https", "", "", "orvane.example", true, std::nullopt, "/",
       std::nullopt, std::nullopt},
      {"https://orvane.example@evil.test/x", "https", "orvane.example", "", "evil.test", true,
       std::nullopt, "/x", std::nullopt, std::nullopt},
      {"about:blank", "about", "", "", "", false, std::nullopt, "blank", std::nullopt,
       std::nullopt},
      {"blob:https://orvane.example/0c1d", "blob", "", "", "", false, std::nullopt,
       "https://orvane.example/0c1d", std::nullopt, std::nullopt},
      {"orvane://localhost/offline.html", "orvane", "", "", "localhost", true, std::nullopt,
       "/offline.html", std::nullopt, std::nullopt},
      {"file:///tmp/x", "file", "", "", "", true, std::nullopt, "/tmp/x", std::nullopt,
       std::nullopt},
      {"foo://h:99/", "foo", "", "", "h", true, 99, "/", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->scheme, c.scheme) << c.input;
    EXPECT_EQ(url->username, c.username) << c.input;
    EXPECT_EQ(url->password, c.password) << c.input;
    EXPECT_EQ(url->host, c.host) << c.input;
    EXPECT_EQ(url->has_host, c.has_host) << c.input;
    EXPECT_EQ(url->port, c.port) << c.input;
    EXPECT_EQ(url->path, c.path) << c.input;
    EXPECT_EQ(url->query, c.query) << c.input;
    EXPECT_EQ(url->fragment, c.fragment) << c.input;
  }
}

TEST(ParseUrl, RejectsWhatIsNoAbsoluteUrl) {
  const std::vector<std::string> rejected = {
      // No scheme.
      "", "   ", "not a url", "/app/tasks", "//orvane.example/", "orvane.example/app", "1http://x/",
      ":foo",
      // No host where the scheme needs one.
      "https:", "https://", "https:///", "https://@/", "https://user@/", "https://:80/",
      "http://?x", "foo://:7/",
      // Ports.
      "https://orvane.example:65536/", "https://orvane.example:99999999999999999999/",
      "https://orvane.example:8a/", "https://orvane.example:-1/",
      // Characters no host may hold, before or after decoding and mapping.
      "https://exa mple/", "https://exa%20mple/", "https://a<b/", "https://a^b/", "https://a|b/",
      "https://orvane%252Eexample/", "https://exa\x01mple/", "https://%ef%bc%83x.example/",
      "https://%FF/", "https://%C2%AD/", "foo://ex ample/", "foo://a@b@/",
      // Broken international names.
      "https://xn--zz.example/",
      "https://a\xe2\x80\x8d"
      "b.example/",
      // Numbers that look like IPv4 but are not one.
      "https://1.2.3.256/", "https://1.2.3.4.5/", "https://4294967296/", "https://0x100000000/",
      "https://example.1/", "https://09.1/", "https://256.0.0.0.0/",
      // IPv6.
      "https://[::1/", "https://[1::2::3]/", "https://[1:2:3:4:5:6:7:8:9]/",
      "https://[::1.2.3.04]/", "https://[:1]/", "https://[1:]/", "https://[12345::]/",
      "https://[::1.2.3]/", "https://[1:2:3:4:5:6:7:1.2.3.4]/", "https://[g::]/",
      // Not UTF-8.
      "https://orvane.example/\xff", "https://orvane.example/\xc0\xaf", "about:\xed\xa0\x80"};
  for (const auto& input : rejected) EXPECT_FALSE(parse_url(input)) << input;
  EXPECT_FALSE(parse_url(std::string_view("https://orvane.example\0/", 24)));
}

}  // namespace
}  // namespace orvane::shell
