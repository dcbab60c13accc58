// The navigation policy against many spellings of the same addresses. A generator writes a known
// (scheme, host) pair in one of the many ways a browser reads as that pair; the verdict must be
// the one the pair earns, whatever the spelling. The generator runs from a fixed seed, so every
// run checks the same cases and a failure names its input.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "config/service.h"
#include "shell/url.h"
#include "window/navigation.h"

namespace orvane {
namespace {

const std::string HOST(APP_HOST);

class Spelling {
 public:
  explicit Spelling(std::uint32_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  bool chance(std::size_t one_in) { return below(one_in) == 0; }
  template <class T>
  const T& pick(const std::vector<T>& options) {
    return options[below(options.size())];
  }

  std::string scheme(const std::string& name) {
    std::string out;
    for (char c : name) out += chance(2) ? upper(c) : c;
    return out;
  }

  // A domain or IPv4 address as a browser reads it back: letters in either case, in full width or
  // percent-encoded, dots in any of the forms that the host mapping folds to ".", soft hyphens
  // between them.
  std::string domain(const std::string& host) {
    std::string out;
    for (char c : host) {
      if (c == '.') {
        out += pick(DOTS);
        continue;
      }
      // A soft hyphen is invisible, and the host mapping drops it.
      if (chance(10)) out += chance(2) ? "\xC2\xAD" : "%C2%AD";
      switch (below(6)) {
        case 0:
          out += upper(c);
          break;
        case 1:
          out += full_width(c);
          break;
        case 2:
          out += percent_encoded(std::string(1, chance(2) ? upper(c) : c));
          break;
        case 3:
          out += percent_encoded(full_width(c));
          break;
        default:
          out += c;
      }
    }
    return out;
  }

  // The number's parts split into one to four numbers, each in decimal, octal or hex.
  std::string ipv4(std::uint32_t address) {
    const std::size_t parts = 1 + below(4);
    std::vector<std::uint64_t> numbers;
    for (std::size_t i = 0; i + 1 < parts; ++i) numbers.push_back((address >> (24 - 8 * i)) & 0xFF);
    const unsigned rest_bits = static_cast<unsigned>(32 - 8 * (parts - 1));
    numbers.push_back(rest_bits == 32 ? address : address & ((1u << rest_bits) - 1));
    std::string out;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (i > 0) out += '.';
      out += number(numbers[i]);
    }
    if (chance(4)) out += '.';
    return out;
  }

  std::string number(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    switch (below(3)) {
      case 0:
        return std::to_string(value);
      case 1:
        do {
          text.insert(text.begin(), digits[value % 8]);
          value /= 8;
        } while (value != 0);
        return "0" + text;
      default:
        do {
          const char d = digits[value % 16];
          text.insert(text.begin(), chance(2) ? upper(d) : d);
          value /= 16;
        } while (value != 0);
        return (chance(2) ? "0x" : "0X") + text;
    }
  }

  // Tabs and newlines anywhere, C0 controls and spaces around: the parser drops them all.
  std::string blur(const std::string& text) {
    std::string out;
    for (std::size_t n = below(3); n > 0; --n) out += static_cast<char>(below(0x21));
    for (char c : text) {
      // Not inside a multi-byte character: that would no longer be text.
      const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
      if (!continuation && chance(12)) out += pick(std::vector<char>{'\t', '\n', '\r'});
      out += c;
    }
    for (std::size_t n = below(3); n > 0; --n) out += static_cast<char>(below(0x21));
    return out;
  }

  static char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

 private:
  static std::string full_width(char c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) return std::string(1, c);
    const unsigned code = 0xFF00u + static_cast<unsigned>(c) - 0x20u;
    return {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
  }

  std::string percent_encoded(const std::string& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
      out += '%';
      for (char d : {digits[b >> 4], digits[b & 0xF]})
        out += chance(2) ? d : static_cast<char>(d >= 'A' ? d + 32 : d);
    }
    return out;
  }

  // ".", its percent-encoding, the ideographic, full-width and half-width full stops.
  const std::vector<std::string> DOTS = {
      ".", "%2E", "%2e", "\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"};
  std::mt19937 rng_;
};

// The verdict that a (scheme, host) pair earns, as the policy states it. A blob: address earns
// the verdict of the origin it was made in, which its path names.
bool earned_verdict(const std::string& scheme, const std::string& host,
                    const std::string& path = "") {
  if (scheme == "https" && host == HOST) return true;
  if (scheme == "blob") {
    auto origin = shell::parse_url(path);
    return origin && ((origin->scheme == "https" && origin->host == HOST) ||
                      origin->scheme == shell::LOCAL_SCHEME);
  }
  return scheme == "about" || scheme == "data" || scheme == shell::LOCAL_SCHEME;
}

std::string escaped(const std::string& text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x21 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 0xF];
    }
  }
  return out;
}

struct Address {
  std::string scheme;  // as the parser reports it
  std::string host;    // likewise; empty where the scheme has no host
};

// One spelling of a known address, and what the parser must make of it.
struct Spelt {
  std::string text;
  Address meant;
};

const std::vector<std::string> WEB_SCHEMES = {"https", "https", "https", "http", "wss", "ftp"};
const std::vector<std::string> DOMAINS = {HOST,
                                          HOST,
                                          "orvane.localhost",
                                          "files." + HOST,
                                          HOST + ".",
                                          HOST + ".evil.test",
                                          "evil.test",
                                          HOST.substr(0, HOST.size() - 1),
                                          "localhost",
                                          "www.orvane.localhost"};
const std::vector<std::string> USERS = {
    "",     "",  "user@", "user:secret@", HOST + "@", HOST + ":443@", "https:%2F%2F" + HOST + "@",
    "a@b@", ":@"};
const std::vector<std::string> PORTS = {"", "", ":", ":443", ":0443", ":8443", ":0", ":65535"};
const std::vector<std::string> SLASHES = {"//", "//", "/", "", "\\\\", "/\\", "///", "\\/"};
const std::vector<std::string> RESTS = {"",    "/",        "/app",   "/app/tasks?x=1#top",
                                        "\\a", "?" + HOST, "#@evil", "/%2e%2E/" + HOST};

Spelt spell_web_address(Spelling& s) {
  const std::string scheme = s.pick(WEB_SCHEMES);
  std::string host, written;
  switch (s.below(5)) {
    case 0: {
      const auto address = static_cast<std::uint32_t>(s.below(1u << 16) << 16 | s.below(1u << 16));
      written = s.ipv4(address);
      if (s.chance(2)) written = s.domain(written);
      for (int shift = 24; shift >= 0; shift -= 8) {
        host += std::to_string((address >> shift) & 0xFF);
        if (shift > 0) host += '.';
      }
      break;
    }
    case 1: {
      const std::vector<std::pair<std::string, std::string>> international = {
          {"b\xC3\xBC"
           "cher.example",
           "xn--bcher-kva.example"},
          {"bu\xCC\x88"
           "cher.example",
           "xn--bcher-kva.example"},  // decomposed: normalised first
          {"XN--BCHER-KVA.example", "xn--bcher-kva.example"},
          {"\xE2\x84\xAA.example", "k.example"},  // the Kelvin sign folds to a plain k
          {"[0:0:0:0:0:0:0:1]", "[::1]"},
          {"[::FFFF:127.0.0.1]", "[::ffff:7f00:1]"},
      };
      const auto& [spelt, serialised] = s.pick(international);
      written = spelt;
      host = serialised;
      break;
    }
    default:
      host = s.pick(DOMAINS);
      written = s.domain(host);
  }
  const std::string text = s.scheme(scheme) + ":" + s.pick(SLASHES) + s.pick(USERS) + written +
                           s.pick(PORTS) + s.pick(RESTS);
  return {s.blur(text), {scheme, host}};
}

Spelt spell_other_address(Spelling& s) {
  const std::vector<std::pair<std::string, std::string>> others = {
      {"about", "blank"},
      {"about", "srcdoc"},
      {"blob", "https://" + HOST + "/6f1c"},
      {"blob", "https://evil.test/6f1c"},
      {"blob", std::string(LOCAL_ORIGIN) + "/6f1c"},
      {"blob", "null/6f1c"},
      {"data", "text/html,<p>hi</p>"},
      {std::string(shell::LOCAL_SCHEME), "//localhost/offline.html"},
      {std::string(shell::LOCAL_SCHEME), "//elsewhere/x"},
      {"mailto", "someone@" + HOST},
      {"tel", "+15550100"},
      {"javascript", "location='https://" + HOST + "'"},
      {"file", "///" + HOST + "/app"},
      {"ws", "//" + HOST + "/"},
  };
  const auto& [scheme, rest] = s.pick(others);
  return {s.blur(s.scheme(scheme) + ":" + rest), {scheme, ""}};
}

TEST(NavigationProperty, EverySpellingOfAnAddressEarnsThatAddressesVerdict) {
  Spelling s(20260514);
  for (int i = 0; i < 20000; ++i) {
    const Spelt spelt = s.chance(5) ? spell_other_address(s) : spell_web_address(s);
    const auto url = shell::parse_url(spelt.text);
    ASSERT_TRUE(url) << escaped(spelt.text);
    EXPECT_EQ(url->scheme, spelt.meant.scheme) << escaped(spelt.text);
    if (!spelt.meant.host.empty()) {
      EXPECT_EQ(url->host, spelt.meant.host) << escaped(spelt.text);
    }
    ASSERT_EQ(is_allowed_url(*url), earned_verdict(spelt.meant.scheme, spelt.meant.host, url->path))
        << escaped(spelt.text);
  }
}

// Bytes dropped into the spellings make addresses the generator cannot vouch for; whatever they
// parse to, the verdict is the one the parsed scheme and host earn.
TEST(NavigationProperty, DamagedSpellingsFollowTheParsedSchemeAndHost) {
  Spelling s(7);
  const std::vector<std::string> inserts = {
      "@", ".", "%", "%2",  "%40",      "\\",           "/",   ":", "[",
      "]", "#", "?", "%00", "\xC2\xAD", "\xE2\x80\x8B", "xn--"};
  int in_app = 0, external = 0, refused = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text = s.chance(5) ? spell_other_address(s).text : spell_web_address(s).text;
    for (std::size_t n = 1 + s.below(3); n > 0; --n) {
      const std::size_t at = s.below(text.size() + 1);
      if (s.chance(3))
        text.insert(at, 1, static_cast<char>(s.below(256)));
      else
        text.insert(at, s.pick(inserts));
    }
    const auto url = shell::parse_url(text);
    if (!url) {
      ++refused;
      continue;
    }
    const bool verdict = is_allowed_url(*url);
    ASSERT_EQ(verdict, earned_verdict(url->scheme, url->host, url->path)) << escaped(text);
    ++(verdict ? in_app : external);
  }
  // The damage must leave enough of every kind for the check to mean something.
  EXPECT_GT(in_app, 500);
  EXPECT_GT(external, 500);
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace orvane
