#include "window/recovery.h"

#include "config/service.h"
#include "shell/permissions.h"
#include "shell/url.h"
#include "window/navigation.h"

namespace orvane {
namespace {

std::string_view page_key(shell::PageTrouble trouble) {
  switch (trouble) {
    case shell::PageTrouble::unreachable:
      return "/offline.html";
    case shell::PageTrouble::certificate:
      return "/certificate.html";
    case shell::PageTrouble::stopped:
      return "/stopped.html";
    case shell::PageTrouble::sent_away:
      return "/sent_away.html";
    case shell::PageTrouble::unavailable:
      return "/unavailable.html";
  }
  return {};
}

}  // namespace

std::optional<std::string> stand_in_page(const shell::PageFailure& failure,
                                         const EmbeddedPageTable& pages) {
  // Only the service's own address is ever written into a page, and only as the parser reads
  // it: the failing address comes from the web view, which any page can send anywhere.
  auto url = shell::parse_url(failure.url);
  const bool of_service = url && is_service_url(*url);
  if (!of_service && failure.trouble != shell::PageTrouble::stopped) return std::nullopt;
  auto page = pages.page(page_key(failure.trouble));
  if (!page) return std::nullopt;
  return with_retry_address(std::move(*page), of_service ? url->serialize() : std::string(APP_URL));
}

std::optional<std::string> stand_in_page(const shell::PageFailure& failure) {
  return stand_in_page(failure, EmbeddedPageTable::built_in());
}

std::optional<std::string> stands_in_for(std::string_view url) {
  // Only the local origin itself: "orvane://localhostile/offline.html" is some other place.
  if (shell::origin_of(url, LOCAL_ORIGIN).kind != shell::OriginKind::local) return std::nullopt;
  const std::string path = local_page_path(url);
  if (path == "offline.html" || path == "offline") return retry_address_of(url);
  return std::nullopt;
}

}  // namespace orvane
