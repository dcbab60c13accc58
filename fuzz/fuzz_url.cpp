// The URL parser and the navigation policy on arbitrary text.
//
// Properties, for every input that parses:
// - the verdict is in-app exactly when the parsed scheme is https and the parsed host is the
//   service's, or the URL is one of the program's own pages (local scheme, about:, data:), or a
//   blob: made by one of those;
// - the serialisation, which is what the default browser is handed, is printable ASCII and
//   parses again to the same serialisation, origin and verdict.

#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "config/service.h"
#include "shell/url.h"
#include "window/navigation.h"

namespace {

using orvane::fuzz::require;

bool is_own_origin(const orvane::shell::Url& url) {
  return (url.scheme == "https" && url.has_host && url.host == orvane::APP_HOST) ||
         url.scheme == orvane::shell::LOCAL_SCHEME;
}

bool expected_verdict(const orvane::shell::Url& url) {
  if (url.scheme == "https" && url.has_host && url.host == orvane::APP_HOST) return true;
  if (url.scheme == "blob") {
    auto origin = orvane::shell::parse_url(url.path);
    return origin && is_own_origin(*origin);
  }
  return url.scheme == "about" || url.scheme == "data" || url.scheme == orvane::shell::LOCAL_SCHEME;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = orvane::fuzz::as_text(data, size);
  auto url = orvane::shell::parse_url(input);
  if (!url) return 0;

  const bool verdict = orvane::is_allowed_url(*url);
  require(verdict == expected_verdict(*url), "verdict follows the parsed scheme and host", input);

  const std::string text = url->serialize();
  for (char c : text) require(c >= 0x20 && c < 0x7F, "a serialised URL is printable ASCII", text);
  auto again = orvane::shell::parse_url(text);
  require(again.ok(), "a serialised URL parses", text);
  require(again->serialize() == text, "serialising is stable", text);
  require(again->scheme == url->scheme && again->host == url->host &&
              again->has_host == url->has_host && again->port == url->port,
          "a serialised URL keeps its origin", text);
  require(orvane::is_allowed_url(*again) == verdict, "a serialised URL keeps its verdict", text);
  return 0;
}
