// The page bridge on arbitrary messages: decoding, then the checks that a decoded call meets.
//
// Properties:
// - decoding answers a call or a rejection, never an exception; a call carries a command name
//   of bounded length, an object of arguments, and came with the bridge's key;
// - a command is granted only when it is in the grant table, the calling page is one of the
//   program's own and the window is "main";
// - a page address counts as local only when it is on the local scheme and host;
// - the opener admits exactly mailto:, tel:, http:// and https:// addresses;
// - label and URL patterns agree with a plain dynamic-programming matcher.
// The arguments "url", "window", "pattern" and "label" feed the later checks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "check.h"
#include "config/pages.h"
#include "config/permissions.h"
#include "shell/bridge_message.h"
#include "shell/permissions.h"
#include "shell/url.h"

namespace {

using orvane::fuzz::require;
using namespace orvane::shell;

constexpr std::string_view KEY = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

const std::string* string_argument(const Call& call, const char* name) {
  auto it = call.args.find(name);
  if (it == call.args.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

bool reference_match(std::string_view pattern, std::string_view text, bool question_wildcard) {
  // matches[j]: the pattern read so far matches the first j bytes of the text.
  std::vector<char> matches(text.size() + 1, 0);
  matches[0] = 1;
  for (char p : pattern) {
    std::vector<char> next(text.size() + 1, 0);
    if (p == '*') {
      char any = 0;
      for (std::size_t j = 0; j <= text.size(); ++j)
        next[j] = any = static_cast<char>(any | matches[j]);
    } else {
      for (std::size_t j = 1; j <= text.size(); ++j)
        next[j] = matches[j - 1] && ((question_wildcard && p == '?') || p == text[j - 1]);
    }
    matches = std::move(next);
  }
  return matches[text.size()] != 0;
}

void check_grants(const Call& call, std::string_view window, const CallOrigin& origin) {
  const auto& grants = orvane::grant_table();
  const auto answer =
      check_command(call.cmd, window, "main", origin, grants, orvane::denial_table());
  const bool expected =
      grants.contains(call.cmd) && origin.kind == OriginKind::local && window == "main";
  require(answer.ok() == expected, "a command is granted exactly to the program's own pages",
          call.cmd);
  if (answer.ok()) require(!answer->empty(), "a grant names what matched", call.cmd);
}

void check_origin(const std::string& url) {
  const CallOrigin origin = origin_of(url, orvane::LOCAL_ORIGIN);
  require(origin.url == url, "the origin carries the address", url);
  auto parsed = parse_url(url);
  if (!parsed) return;
  const bool ours = parsed->scheme == "orvane" && parsed->has_host && parsed->host == "localhost";
  if (origin.kind == OriginKind::local) require(ours, "a local page is on the local origin", url);
  // The web view reports its address serialised; in that form ours is recognised.
  const bool plain = parsed->username.empty() && parsed->password.empty() && !parsed->port;
  const std::string serialised = parsed->serialize();
  require(
      (origin_of(serialised, orvane::LOCAL_ORIGIN).kind == OriginKind::local) == (ours && plain),
      "a serialised local address is local", serialised);
}

void check_opener(const std::string& url) {
  const auto& scope = orvane::facility_scopes().at("opener");
  const bool expected = url.starts_with("mailto:") || url.starts_with("tel:") ||
                        url.starts_with("http://") || url.starts_with("https://");
  require(check_open_url(url, scope).ok() == expected, "the opener's scope", url);
}

void check_patterns(const std::string& pattern, const std::string& label) {
  // The reference is quadratic; beyond this it would only slow the fuzzer down.
  if (pattern.size() > 64 || label.size() > 256) return;
  require(match_label_pattern(pattern, label) == reference_match(pattern, label, true),
          "label patterns", pattern + "\n" + label);
  require(match_url_pattern(pattern, label) == reference_match(pattern, label, false),
          "URL patterns", pattern + "\n" + label);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = orvane::fuzz::as_text(data, size);
  std::optional<Result<Call>> decoded;
  try {
    decoded.emplace(decode_call(input, KEY));
  } catch (...) {
    require(false, "decoding does not throw", input);
  }
  require(decode_call(input, "").ok() == false, "an empty key admits nothing", input);
  if (!decoded->ok()) {
    require(!decoded->error().message.empty(), "a rejection says why", input);
    return 0;
  }
  const Call& call = **decoded;
  require(!call.cmd.empty() && call.cmd.size() <= kMaxCommandNameBytes, "a bounded command name",
          input);
  require(call.args.is_object(), "arguments are an object", input);
  const auto message = nlohmann::json::parse(input, nullptr, false);
  require(message.is_object() && message.contains("key") && message["key"] == std::string(KEY),
          "a call came with the key", input);

  const std::string* url = string_argument(call, "url");
  const std::string* window = string_argument(call, "window");
  std::vector<CallOrigin> origins = {
      {OriginKind::local, std::string(orvane::LOCAL_ORIGIN) + "/index.html"},
      {OriginKind::remote, "https://orvane.example/app"}};
  if (url) {
    origins.push_back(origin_of(*url, orvane::LOCAL_ORIGIN));
    check_origin(*url);
    check_opener(*url);
  }
  for (const CallOrigin& origin : origins) {
    check_grants(call, "main", origin);
    check_grants(call, "other", origin);
    if (window) check_grants(call, *window, origin);
  }
  const std::string* pattern = string_argument(call, "pattern");
  const std::string* label = string_argument(call, "label");
  if (pattern && label) check_patterns(*pattern, *label);
  return 0;
}
