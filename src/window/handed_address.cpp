#include "window/handed_address.h"

#include <cstdio>

#include "config/service.h"
#include "shell/encoding.h"
#include "shell/url.h"
#include "window/handoff.h"
#include "window/main_window.h"
#include "window/navigation.h"

namespace orvane {
namespace {

HandedAddress ignored(std::string reason) {
  return {HandedAddress::Kind::ignored, {}, std::move(reason)};
}

// The link scheme carries a path of the service and nothing else: no host of its own that a
// reader could take for the place the link goes, and no second form to keep in step with.
HandedAddress read_link(const shell::Url& link) {
  if (link.has_host || !link.path.starts_with('/'))
    return ignored("the link scheme's form is " + std::string(LINK_SCHEME) + ":/path");
  std::string address = service_url(link.path);
  if (link.query) address += "?" + *link.query;
  if (link.fragment) address += "#" + *link.fragment;
  // Read again as a web address: the https rules differ from the link scheme's (a backslash
  // separates segments there), and what the window loads is what this reading says.
  auto url = shell::parse_url(address);
  if (!url || !is_service_url(*url) || url->port || !url->username.empty() ||
      !url->password.empty())
    return ignored("not a path of the service");
  return {HandedAddress::Kind::service, url->serialize(), {}};
}

}  // namespace

HandedAddress read_handed_address(std::string_view text) {
  if (text.size() > MAX_HANDED_ADDRESS) return ignored("longer than the program accepts");
  // A scheme is always there: a bare path would be read against a folder nobody chose.
  const auto colon = text.find(':');
  if (colon != std::string_view::npos &&
      shell::equals_ignoring_ascii_case(text.substr(0, colon), LINK_SCHEME)) {
    // The link scheme's form is read by the URL parser as a scheme it does not know, which keeps
    // the path as written apart from dot segments and percent-encoding.
    auto link = shell::parse_url(text);
    if (!link) return ignored("not an address");
    return read_link(*link);
  }
  auto url = shell::parse_url(text);
  if (!url) return ignored("not an address");
  if (url->scheme != "http" && url->scheme != "https")
    return ignored("only addresses of the service open here");
  const std::string address = url->serialize();
  // Percent-encoding can make a short text long.
  if (address.size() > MAX_HANDED_ADDRESS) return ignored("longer than the program accepts");
  if (url->host != APP_HOST) return {HandedAddress::Kind::elsewhere, address, {}};
  // The service's own host, in a form the program never makes: not the service as the user
  // knows it, and not another site that the browser should be sent to either.
  if (!is_service_url(*url) || url->port || !url->username.empty() || !url->password.empty())
    return ignored("not an address of the service");
  return {HandedAddress::Kind::service, address, {}};
}

std::string ignored_line(std::string_view text, std::string_view reason) {
  constexpr std::size_t SHOWN = 80;
  std::string shown;
  for (std::size_t i = 0; i < text.size() && i < SHOWN; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      shown += escaped;
    }
  }
  if (text.size() > SHOWN) shown += "...";
  return std::string(PRODUCT_NAME) + ": ignored \"" + shown + "\": " + std::string(reason);
}

std::vector<std::string> handle_open(shell::App& app, const std::vector<std::string>& addresses) {
  std::vector<std::string> lines;
  for (const std::string& text : addresses) {
    const HandedAddress handed = read_handed_address(text);
    switch (handed.kind) {
      case HandedAddress::Kind::service:
        show_service_address(app, handed.url);
        break;
      case HandedAddress::Kind::elsewhere:
        // A program that hands over addresses in a loop gets no more browser windows than a
        // page would; what is over the limit is dropped without a word, as there.
        if (auto url = shell::parse_url(handed.url)) {
          auto* budget = app.state<HandoffBudget>();
          const HandoffAsker asker{shell::Requester::page, false, std::nullopt};
          if (budget &&
              decide_handoff(*url, asker, *budget, HandoffClock::now()) == HandoffVerdict::open)
            // What the browser makes of it is its own matter.
            (void)app.open_url(handed.url);
        }
        break;
      case HandedAddress::Kind::ignored:
        lines.push_back(ignored_line(text, handed.reason));
        break;
    }
  }
  return lines;
}

}  // namespace orvane
