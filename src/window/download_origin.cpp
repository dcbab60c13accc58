#include "window/download_origin.h"

#include <optional>
#include <utility>

#include "shell/url.h"
#include "window/navigation.h"

namespace orvane {

namespace {

// The document a download names as its source: a blob's address carries the origin it was made
// in, any other address is its own.
std::optional<shell::Url> source_of(const std::string& address) {
  auto url = shell::parse_url(address);
  if (!url) return std::nullopt;
  if (url->scheme != "blob") return std::move(*url);
  auto origin = shell::parse_url(url->path);
  if (!origin) return std::nullopt;
  return std::move(*origin);
}

}  // namespace

std::string download_site(const shell::DownloadEvent& event) {
  auto page = shell::parse_url(event.page);
  auto source = source_of(event.referrer.empty() ? event.url : event.referrer);
  const bool service_page = page && is_service_url(*page);
  if (service_page && source && is_service_url(*source)) return {};
  // Named by whoever started it; when that is the service itself, on another site's page, by
  // that page.
  const shell::Url* named = source && !is_service_url(*source) ? &*source : page ? &*page : nullptr;
  if (named && named->has_host && !named->host.empty()) return named->host;
  return "another site";
}

DownloadVerdict decide_download(const shell::DownloadEvent& event,
                                std::chrono::steady_clock::time_point now) {
  if (download_site(event).empty()) return DownloadVerdict::keep;
  const bool clicked = event.activation && event.activation->at <= now &&
                       now - event.activation->at <= DOWNLOAD_CLICK;
  return clicked ? DownloadVerdict::keep : DownloadVerdict::refuse;
}

bool admit_download(shell::DownloadEvent& event) {
  if (event.kind != shell::DownloadEvent::Kind::requested) return true;
  event.site = download_site(event);
  return decide_download(event, std::chrono::steady_clock::now()) == DownloadVerdict::keep;
}

}  // namespace orvane
