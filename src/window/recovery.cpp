#include "window/recovery.h"

#include "orvane/build_config.h"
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
  }
  return {};
}

bool is_url_punctuation(char c) {
  return std::string_view("-._~:/?#[]@!$()*+,;=%").find(c) != std::string_view::npos;
}

// The address as the text of a script string in single quotes inside an HTML attribute in
// double quotes. Whatever the address holds, it can end neither the string nor the attribute:
// quotes, backslashes and angle brackets become script escapes, "&" a character reference.
std::string in_button_script(std::string_view address) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        is_url_punctuation(c)) {
      out += c;
    } else if (c == '&') {
      out += "&amp;";
    } else if (byte >= 0x80) {
      (out += '%') += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    } else {
      (out += "\\x") += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    }
  }
  return out;
}

// The stored pages send their button to APP_URL; a stand-in sends it to `address` instead. A page
// that does not have exactly that one button is not the page that was built, and is not shown.
std::optional<std::string> with_button_to(std::string page, std::string_view address) {
  const std::string button = "location.replace('" + std::string(APP_URL) + "')";
  const auto at = page.find(button);
  if (at == std::string::npos || page.find(button, at + 1) != std::string::npos)
    return std::nullopt;
  page.replace(at, button.size(), "location.replace('" + in_button_script(address) + "')");
  return page;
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
  return with_button_to(std::move(*page), of_service ? url->serialize() : std::string(APP_URL));
}

std::optional<std::string> stand_in_page(const shell::PageFailure& failure) {
  return stand_in_page(failure, EmbeddedPageTable::built_in());
}

std::optional<std::string> stands_in_for(std::string_view url) {
  // Only the local origin itself: "orvane://localhostile/offline.html" is some other place.
  if (shell::origin_of(url, LOCAL_ORIGIN).kind != shell::OriginKind::local) return std::nullopt;
  const std::string path = local_page_path(url);
  if (path == "offline.html" || path == "offline") return std::string(APP_URL);
  return std::nullopt;
}

}  // namespace orvane
