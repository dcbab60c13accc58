#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/pages.h"
#include "shell/recovery.h"

namespace orvane {

// The built-in page that the window shows instead of a page of the service it could not show:
// the offline page when the service could not be reached, the certificate page when its
// certificate could not be verified, the stopped page when the page's process has ended again.
// The page's button goes back to the address that failed (home, when that address is not the
// service's). Another address keeps the web view's own error page: nothing.
std::optional<std::string> stand_in_page(const shell::PageFailure& failure);

// The same from any table of pages; nothing when the page is missing or not as built.
std::optional<std::string> stand_in_page(const shell::PageFailure& failure,
                                         const EmbeddedPageTable& pages);

// The address of the service that the built-in page at `url` stands in for: the offline page
// that the window opens on when the service cannot be reached at start-up waits for the address
// it was given (offline_page_waiting_for), or APP_URL.
std::optional<std::string> stands_in_for(std::string_view url);

}  // namespace orvane
