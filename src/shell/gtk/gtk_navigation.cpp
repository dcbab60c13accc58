// Where the window's navigations are decided. The engine asks about the navigations of frames
// inside the page exactly as about the page's own, and says nothing of which frame it is. So an
// address whose fate depends on that is let go on, and decided when someone who knows speaks:
// the web process, which stops a page-level request before it leaves and says so; or, should
// it not, the response, which shows whether the document is the page's own.

#include <utility>

#include "shell/gtk/gtk_shell.h"
#include "shell/web_content.h"

namespace orvane::shell::gtk {

namespace {

// Far more than a page has in flight at once; what falls off the end is decided as if nobody
// had clicked, which is the stricter reading.
constexpr std::size_t DEFERRED_KEPT = 32;

std::string uri_of(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

std::optional<std::string_view> header(WebKitURIRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  if (!value) return std::nullopt;
  return std::string_view(value);
}

}  // namespace

void GtkShellWindow::defer(std::string url, bool user_gesture) {
  deferred_.emplace_back(std::move(url), user_gesture);
  while (deferred_.size() > DEFERRED_KEPT) deferred_.pop_front();
}

std::optional<bool> GtkShellWindow::take_deferred(std::string_view url) {
  for (auto it = deferred_.rbegin(); it != deferred_.rend(); ++it) {
    if (it->first != url) continue;
    const bool user_gesture = it->second;
    deferred_.erase(std::next(it).base());
    return user_gesture;
  }
  return std::nullopt;
}

NavigationVerdict GtkShellWindow::page_verdict(const std::string& url, bool user_gesture) {
  if (!spec_.on_navigation) return NavigationVerdict::proceed;
  return spec_.on_navigation(app_, {url, Requester::page, user_gesture, committed_url_});
}

gboolean GtkShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return self->decide_navigation(decision);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // No second window ever opens; the hook decides where the address goes instead.
      self->request_new_window(webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return self->decide_response(decision);
  }
  return FALSE;
}

gboolean GtkShellWindow::decide_navigation(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string url = uri_of(webkit_navigation_action_get_request(action));
  const bool by_shell = !shell_load_.empty() && shell_load_ == url;
  if (by_shell) shell_load_.clear();
  // What the web process turns a stopped request into is never a destination of its own.
  if (is_stopped_request(url) || !may_load_local_page(url, committed_url_, by_shell)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (!spec_.on_navigation) return FALSE;
  const bool user_gesture = webkit_navigation_action_is_user_gesture(action);
  switch (spec_.on_navigation(app_, {url, Requester::unknown, user_gesture, committed_url_})) {
    case NavigationVerdict::proceed:
      return FALSE;
    case NavigationVerdict::decide_later:
      defer(std::move(url), user_gesture);
      return FALSE;
    case NavigationVerdict::stop:
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The last word on what the page itself shows: whatever reaches a response as the page's own
// document must belong in the window.
gboolean GtkShellWindow::decide_response(WebKitPolicyDecision* decision) {
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const std::string url = uri_of(webkit_response_policy_decision_get_request(response));
  const bool user_gesture = take_deferred(url).value_or(false);
  // The program's own pages were let in, or not, when the navigation was asked for.
  if (is_local_page_address(url) || page_verdict(url, user_gesture) == NavigationVerdict::proceed)
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkShellWindow::request_new_window(WebKitNavigationAction* action) {
  if (!spec_.on_new_window) return;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  spec_.on_new_window(
      app_, {uri_of(request), requester_of_new_window(header(request, "Referer"), committed_url_),
             webkit_navigation_action_is_user_gesture(action) != 0, committed_url_});
}

GtkWidget* GtkShellWindow::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                     gpointer data) {
  static_cast<GtkShellWindow*>(data)->request_new_window(action);
  return nullptr;
}

// The web process stopped a request of the page's own document before it left. The page stays
// where it was; the navigation hook decides whether the address goes to another program.
gboolean GtkShellWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message,
                                         gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (g_strcmp0(webkit_user_message_get_name(message), STOPPED_NAVIGATION_MESSAGE) != 0)
    return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return TRUE;
  const std::string url = g_variant_get_string(parameters, nullptr);
  (void)self->page_verdict(url, self->take_deferred(url).value_or(false));
  return TRUE;
}

// A deferred navigation of the page that fails before any response (its host cannot be
// reached) is decided now: an address that belongs in the browser goes there, and the page stays
// as it was instead of showing an error for a site it was never meant to show.
gboolean GtkShellWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                        GError* error, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!failing_uri) return FALSE;
  // The web process stopped the page's request before it left, and the navigation hook has
  // already had its address: the page stays as it was, with nothing to show.
  if (std::string_view(failing_uri) == STOPPED_REQUEST_URI) return TRUE;
  const std::optional<bool> user_gesture = self->take_deferred(failing_uri);
  if (!user_gesture) return FALSE;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      error->domain == WEBKIT_POLICY_ERROR)
    return FALSE;
  return self->page_verdict(failing_uri, *user_gesture) == NavigationVerdict::proceed ? FALSE
                                                                                      : TRUE;
}

void GtkShellWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  static_cast<GtkShellWindow*>(data)->committed_url_ = uri ? uri : "";
}

}  // namespace orvane::shell::gtk
