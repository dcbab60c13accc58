#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::shell {

// An absolute URL as a web view understands it, parsed without a base. Every decision about
// an address is taken on these parts, never on the text the page supplied, so that
// "https://host@elsewhere/" and its relatives mean to us exactly what they mean to the web view.
struct Url {
  std::string scheme;  // lower case
  std::string username, password;
  // The serialised host: a lower-case ASCII domain (IDNA A-labels) with any trailing dot kept,
  // an IPv4 address in dotted decimal, "[v6]" in canonical form, or an opaque host for the
  // other schemes. Empty, with has_host false, when the URL has no authority at all.
  std::string host;
  bool has_host = false;
  std::optional<std::uint16_t> port;  // nullopt when absent or the scheme's default
  // The serialised path: "/"-separated segments, or an opaque path such as "blank" in
  // "about:blank".
  std::string path;
  std::optional<std::string> query, fragment;

  std::string serialize() const;
};

// Parses an absolute URL. Text that a browser would not accept as an address, including text
// that is not valid UTF-8, is an error.
Result<Url> parse_url(std::string_view input);

}  // namespace orvane::shell
