// The local-content origin's request handler on arbitrary request URLs.
//
// Property: the answer is status 200 with the body of one of the built-in pages, or 500; a page
// with a button that goes back somewhere sends it to an address of the service.
// Inputs that start with byte 0xFF test the decompression instead: the rest is a stored page
// stream, possibly damaged or hostile, and the answer is 200 with a body no larger than the
// limit, or 500.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "check.h"
#include "config/pages.h"
#include "config/service.h"
#include "shell/url.h"
#include "shell/web_content.h"

namespace {

using orvane::EmbeddedPageTable;
using orvane::fuzz::require;

void check_request(std::string_view request) {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> all;
    for (const char* key : {"/index.html", "/offline.html", "/certificate.html", "/stopped.html",
                            "/sent_away.html", "/unavailable.html"})
      all.push_back(*EmbeddedPageTable::built_in().page(key));
    return all;
  }();
  const auto response = orvane::serve_local_page(request);
  if (response.status == 500) return;
  require(response.status == 200, "status is 200 or 500", request);
  const std::string retry = orvane::retry_address_of(request);
  auto url = orvane::shell::parse_url(retry);
  require(url && orvane::shell::is_service_document(*url, orvane::APP_HOST),
          "a stand-in page goes back to the service", request);
  require(std::any_of(pages.begin(), pages.end(),
                      [&](const std::string& page) {
                        return response.body == page ||
                               response.body == orvane::with_retry_address(page, retry);
                      }),
          "the body is a built-in page", request);
}

void check_stream(std::span<const std::uint8_t> stored) {
  const EmbeddedPageTable pages({{"/index.html", stored}});
  const auto response = orvane::serve_local_page("orvane://localhost/", pages);
  if (response.status == 500) return;
  require(response.status == 200, "status is 200 or 500");
  require(response.body.size() <= EmbeddedPageTable::MAX_PAGE_SIZE, "a page stays in bounds");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] == 0xFF)
    check_stream({data + 1, size - 1});
  else
    check_request(orvane::fuzz::as_text(data, size));
  return 0;
}
