#include "window/navigation.h"

#include "config/service.h"
#include "shell/web_content.h"
#include "window/handoff.h"
#include "window/main_window.h"
#include "window/program_load.h"
#include "window/sign_in.h"

namespace orvane {

bool is_service_url(const shell::Url& url) {
  return shell::is_service_document(url, APP_HOST);
}

namespace {

bool is_own_origin(const shell::Url& url) {
  return is_service_url(url) || url.scheme == shell::LOCAL_SCHEME;
}

// A blob lives in the document that made it; its address carries that document's origin.
bool is_own_blob(const shell::Url& url) {
  auto origin = shell::parse_url(url.path);
  return origin && is_own_origin(*origin);
}

// A data: document has no origin of its own to check: as the page, it is shown only in place
// of one of the program's own documents, which are the ones that can have asked for it.
bool belongs_as_page(const shell::Url& url, std::string_view current_document) {
  if (url.scheme != "data") return true;
  auto current = shell::parse_url(current_document);
  return current && is_own_origin(*current);
}

// Addresses that a frame of the page may load in place, while the page itself must not.
bool loads_in_frame(const shell::Url& url) {
  return url.scheme == "https" || url.scheme == "http" || url.scheme == "blob";
}

void hand_off(shell::App& app, const shell::Url& url, const shell::NavigationRequest& request) {
  auto* budget = app.state<HandoffBudget>();
  if (!budget) return;
  // The no-click allowance is the service's: a page on the sign-in path, like a frame, hands
  // nothing over without a fresh click.
  auto current = shell::parse_url(request.current_document);
  const bool service_page = current && is_service_url(*current);
  const shell::Requester asker_kind = request.started_by == shell::Requester::page && !service_page
                                          ? shell::Requester::frame
                                          : request.started_by;
  const HandoffAsker asker{asker_kind, request.user_gesture, request.activation};
  if (decide_handoff(url, asker, *budget, HandoffClock::now()) == HandoffVerdict::open)
    // What the other program makes of it is its own matter.
    (void)app.open_url(url.serialize());
}

}  // namespace

bool is_allowed_url(const shell::Url& url) {
  if (is_service_url(url)) return true;
  if (url.scheme == "blob") return is_own_blob(url);
  return url.scheme == "about" || url.scheme == "data" || url.scheme == shell::LOCAL_SCHEME;
}

shell::NavigationVerdict handle_navigation(shell::App& app, const shell::NavigationRequest& asked) {
  using shell::NavigationVerdict;
  const shell::NavigationRequest request = as_decided(asked);
  using shell::Requester;
  // Text that does not parse is an address nobody can vouch for: it neither loads here nor
  // goes to another program.
  auto url = shell::parse_url(request.url);
  if (!url) return NavigationVerdict::stop;
  if (is_allowed_url(*url) &&
      (request.from != Requester::page || belongs_as_page(*url, request.current_document)))
    return NavigationVerdict::proceed;
  if (request.from == Requester::page && stays_for_sign_in(*url, request))
    return NavigationVerdict::proceed;
  if (loads_in_frame(*url)) {
    if (request.from == Requester::unknown) return NavigationVerdict::decide_later;
    // An embedded frame on another site belongs to the page: it loads in its frame.
    if (request.from == Requester::frame) return NavigationVerdict::proceed;
  }
  hand_off(app, *url, request);
  return NavigationVerdict::stop;
}

bool handle_new_window(shell::App& app, const shell::NavigationRequest& request) {
  auto url = shell::parse_url(request.url);
  if (!url) return false;
  // One sign-in popup at a time: asking again brings the open one forward.
  if (opens_sign_in_popup(*url, request, sign_in_hosts())) {
    if (shell::Window* popup = app.window(SIGN_IN_WINDOW)) {
      (void)popup->show_and_focus();
      return false;
    }
  }
  if (!is_allowed_url(*url)) {
    hand_off(app, *url, request);
    return false;
  }
  // The main window can only be sent to a path on the service. The other addresses that may
  // stay in the window (about:, blob:, data: and the built-in pages) have no such path: glued
  // to the service's host they would name a page that does not exist, and a blob belongs to the
  // page that made it, so a browser could not open it either. Such a request has no effect, and
  // neither has a frame's that nobody clicked: it does not get to move the window.
  if (is_service_url(*url) && (request.from == shell::Requester::page || request.user_gesture))
    navigate_main(app, url->path);
  return false;
}

}  // namespace orvane
