// A window's web view, and where its navigations are decided. The engine asks about the navigations
// of frames inside the page exactly as about the page's own, and says nothing of which frame it is.
// So an address whose fate depends on that is let go on, and decided when someone who knows speaks:
// the web process, which stops a page-level request before it leaves and says so; or, should
// it not, the response, which shows whether the document is the page's own.

#include "shell/gtk/gtk_web_view.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_context_menu.h"
#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/gtk_drop.h"
#include "shell/gtk/gtk_find.h"
#include "shell/gtk/gtk_history.h"
#include "shell/gtk/gtk_hung_page.h"
#include "shell/gtk/gtk_notify.h"
#include "shell/gtk/gtk_permissions.h"
#include "shell/gtk/gtk_print.h"
#include "shell/gtk/gtk_recovery.h"
#include "shell/gtk/gtk_sign_in_box.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/gtk_window_keys.h"
#include "shell/leave_question.h"
#include "shell/recovery.h"
#include "shell/web_content.h"

namespace orvane::shell::gtk {

namespace {

// Far more than a page has in flight at once; what falls off the end is decided as if nobody
// had clicked, which is the stricter reading.
constexpr std::size_t DEFERRED_KEPT = 32;

// How long the first page waits for the window's first frame at most.
constexpr guint FIRST_FRAME_WAIT_MS = 250;

// Hooks and facilities may still hold the web view for a moment after its window is gone.
Error closed() {
  return Error{"the window is closed"};
}

Error no_web_view() {
  return Error{"the window has no web view"};
}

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

// What the view shows before its first page paints: the splash's own background, in the
// desktop's light or dark style as the engine reads it, so that the window's first frame is
// already the splash's and never a white flash.
GdkRGBA splash_background() {
  const bool dark = desktop_prefers_dark();
  // The body colours of the splash page.
  return dark ? GdkRGBA{0x0e / 255.0, 0x11 / 255.0, 0x14 / 255.0, 1.0}
              : GdkRGBA{0xfa / 255.0, 0xfa / 255.0, 0xf8 / 255.0, 1.0};
}

NavigationCause navigation_cause(WebKitNavigationAction* action) {
  if (webkit_navigation_action_is_redirect(action)) return NavigationCause::redirect;
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationCause::link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationCause::form;
    default:
      return NavigationCause::other;
  }
}

// Every web view of the program, a sign-in popup's too, with the same settings; `tie` names how
// it belongs to the rest: its web context, or the view it is related to.
WebKitWebView* new_view(const char* tie, gpointer to, const std::string& user_agent,
                        WebKitUserContentManager* content, bool media_stream) {
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "user-agent", user_agent.c_str(),
      // Every new-window request has to reach the hook, gesture or not: it decides.
      "javascript-can-open-windows-automatically", TRUE,
      // No GPU on most office machines: GL compositing through a software rasteriser costs
      // start-up time and memory and buys nothing for document-like pages.
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "enable-developer-extras", FALSE,
      // The service's dictation and calls capture the microphone and camera, each only once the
      // user allows it; nothing of the service needs WebRTC's peer connections.
      "enable-media-stream", media_stream, "enable-webrtc", FALSE, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, tie, to, "settings", settings,
                                            "user-content-manager", content, nullptr));
  g_object_unref(settings);
  return view;
}

}  // namespace

WebKitWebView* GtkShellWebView::make(WebKitWebContext* context, const std::string& user_agent,
                                     WebKitUserContentManager* content) {
  return new_view("web-context", context, user_agent, content, true);
}

WebKitWebView* GtkShellWebView::make_related(WebKitWebView* related, const std::string& user_agent,
                                             WebKitUserContentManager* content) {
  // A sign-in popup is the identity provider's page: it captures nothing.
  return new_view("related-view", related, user_agent, content, false);
}

GtkShellWebView::GtkShellWebView(GtkShellApp& app, GtkShellWindow& window, WebKitWebView* view)
    : app_(app), window_(window), view_(view) {
  g_object_ref_sink(view_);
  // Every handler gets this object, and close() disconnects them all: the engine's web view may
  // outlive this object (whoever else holds a reference to it), never the other way round.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(on_user_message_received), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_close), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(on_uri_changed), this);
  g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
  g_signal_connect(view_, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsive_changed),
                   this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press_event), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(on_key_press_event), this);
  g_signal_connect(view_, "touch-event", G_CALLBACK(on_touch_event), this);
  g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll_event), this);
  g_signal_connect(view_, "event", G_CALLBACK(on_event), this);
  gtk_widget_add_events(GTK_WIDGET(view_), GDK_TOUCHPAD_GESTURE_MASK);
  g_signal_connect(view_, "show-notification", G_CALLBACK(on_show_notification), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view_, "query-permission-state", G_CALLBACK(on_query_permission_state), this);
  g_signal_connect(view_, "notify::microphone-capture-state", G_CALLBACK(on_capture_state), this);
  g_signal_connect(view_, "notify::camera-capture-state", G_CALLBACK(on_capture_state), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "print", G_CALLBACK(on_print), this);
  g_signal_connect(view_, "authenticate", G_CALLBACK(on_authenticate), this);
  recovery_ = &PageRecovery::attach(app_, view_);
  hung_ = &HungPage::attach(app_, view_);
  const GdkRGBA waiting = splash_background();
  webkit_web_view_set_background_color(view_, &waiting);
}

GtkShellWebView::~GtkShellWebView() {
  close();
}

void GtkShellWebView::close() {
  if (!view_) return;
  stop_waiting_for_first_frame();
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(std::exchange(view_, nullptr));
  recovery_ = nullptr;
  hung_ = nullptr;
}

// The first load starts the engine's processes, which holds this thread for a good while: the
// window is drawn first, so that the user sees at once that the program is opening (the view
// shows the splash's background until a page paints). Should the window not be drawn soon (it
// starts hidden, or the display is slow), the page does not wait for it any longer.
void GtkShellWebView::load_start_address() {
  if (!view_) return;
  first_frame_handler_ = g_signal_connect_after(view_, "draw", G_CALLBACK(on_first_frame), this);
  window_.splash().first_page_started([this] {
    // The first page's address again, as a new load: the one on its way is given up.
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    if (!uri || !*uri) return;
    const std::string address = uri;
    webkit_web_view_stop_loading(view_);
    load(address);
  });
  start_due_ = g_timeout_add(FIRST_FRAME_WAIT_MS, on_start_due, this);
}

gboolean GtkShellWebView::on_first_frame(GtkWidget*, cairo_t*, gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  self->stop_waiting_for_first_frame();
  // After the frame has gone to the screen, not in the middle of drawing it.
  self->start_due_ = g_idle_add(on_start_due, self);
  return FALSE;
}

gboolean GtkShellWebView::on_start_due(gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  self->start_due_ = 0;
  self->stop_waiting_for_first_frame();
  if (!self->view_) return G_SOURCE_REMOVE;
  if (auto asked = std::exchange(self->start_address_, std::nullopt))
    self->load(std::move(*asked));
  else if (const auto& start = self->window_.spec().start)
    (void)self->load(*start);
  else
    // The address comes later. The splash page meanwhile starts the engine's web process, which
    // then has nothing left to do but fetch the page when the address comes.
    self->load(splash_page_address());
  return G_SOURCE_REMOVE;
}

void GtkShellWebView::stop_waiting_for_first_frame() {
  if (first_frame_handler_ && view_) g_signal_handler_disconnect(view_, first_frame_handler_);
  first_frame_handler_ = 0;
  if (start_due_) g_source_remove(start_due_);
  start_due_ = 0;
}

Result<void> GtkShellWebView::load(const StartAddress& address) {
  if (!view_) return closed();
  std::string uri = address_of(address);
  // A splash on screen is replaced, not left in the history: going back from the page must not
  // land on a page that only waits. One that has not yet committed is simply overtaken.
  if (committed_url_ == splash_page_address()) {
    // Still the shell's own load, though the splash's script carries it out.
    shell_load_ = uri;
    program_leaving_ = true;
    return evaluate_script(location_replace_script(uri));
  }
  load(std::move(uri));
  return {};
}

void GtkShellWebView::load(std::string uri) {
  if (!view_) return;
  // An address that comes before the window's first frame waits for it, in place of the page
  // that would have been first.
  if (start_due_) {
    start_address_ = std::move(uri);
    return;
  }
  shell_load_ = uri;
  program_leaving_ = true;
  hung_->before_shell_load();
  webkit_web_view_load_uri(view_, uri.c_str());
}

Result<void> GtkShellWebView::evaluate_script(std::string_view script) {
  if (!view_) return no_web_view();
  hung_->evaluate(std::string(script));
  return {};
}

Result<void> GtkShellWebView::set_zoom(double factor) {
  if (!view_) return no_web_view();
  if (!(factor > 0) || !std::isfinite(factor)) return Error{"invalid zoom factor"};
  webkit_web_view_set_zoom_level(view_, factor);
  return {};
}

Result<void> GtkShellWebView::reload() {
  if (!view_) return no_web_view();
  // The engine reloads the address that a stand-in page was shown for; the stand-in's own
  // script would only reload the stand-in.
  if (!is_responsive()) {
    hung_->reload();
    return {};
  }
  webkit_web_view_reload(view_);
  return {};
}

bool GtkShellWebView::is_responsive() const {
  return !view_ || hung_->responsive();
}

std::string GtkShellWebView::current_url() const {
  return committed_url_;
}

Result<PhysicalPosition> GtkShellWebView::position() const {
  GtkWindow* window = window_.gtk_window();
  if (!window || !view_) return closed();
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(view_), GTK_WIDGET(window), 0, 0, &x, &y))
    return Error{"the web view is not shown"};
  return PhysicalPosition{x * window_.scale(), y * window_.scale()};
}

Result<PhysicalSize> GtkShellWebView::size() const {
  if (!window_.gtk_window() || !view_) return closed();
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
  const int scale = window_.scale();
  return PhysicalSize{static_cast<std::uint32_t>(std::max(a.width, 0) * scale),
                      static_cast<std::uint32_t>(std::max(a.height, 0) * scale)};
}

Result<void> GtkShellWebView::find_in_page() {
  if (!view_) return no_web_view();
  return open_find_bar(view_);
}

Result<void> GtkShellWebView::print() {
  if (!view_ || !window_.gtk_window()) return no_web_view();
  print_page(view_, window_.gtk_window());
  return {};
}

void GtkShellWebView::defer(std::string url, AskedNavigation asked) {
  deferred_.emplace_back(std::move(url), std::move(asked));
  while (deferred_.size() > DEFERRED_KEPT) deferred_.pop_front();
}

std::optional<GtkShellWebView::AskedNavigation> GtkShellWebView::take_deferred(
    std::string_view url) {
  for (auto it = deferred_.rbegin(); it != deferred_.rend(); ++it) {
    if (it->first != url) continue;
    AskedNavigation asked = it->second;
    deferred_.erase(std::next(it).base());
    return asked;
  }
  return std::nullopt;
}

GtkShellWebView::AskedNavigation GtkShellWebView::asked(WebKitNavigationAction* action) const {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  return {webkit_navigation_action_is_user_gesture(action) != 0,
          requester_by_referrer(header(request, "Referer"), committed_url_),
          activation_,
          navigation_cause(action),
          {}};
}

NavigationVerdict GtkShellWebView::page_verdict(const std::string& url,
                                                const AskedNavigation& asked) {
  const WindowSpec& spec = window_.spec();
  if (!spec.on_navigation) return NavigationVerdict::proceed;
  const NavigationRequest request = request_for(url, Requester::page, asked);
  return spec.on_navigation(app_, request);
}

NavigationRequest GtkShellWebView::request_for(std::string url, Requester from,
                                               const AskedNavigation& asked) const {
  NavigationRequest request;
  request.url = std::move(url);
  request.from = from;
  request.user_gesture = asked.user_gesture;
  request.current_document = committed_url_;
  request.started_by = asked.started_by;
  request.activation = asked.activation;
  request.cause = asked.cause;
  request.program_load = asked.program_load;
  return request;
}

void GtkShellWebView::note_user_activation() {
  activation_ = UserActivation{next_activation_++, std::chrono::steady_clock::now()};
  app_.user_input();
}

gboolean GtkShellWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      return self->decide_navigation(decision);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      if (self->popup_for(action)) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
      // Otherwise no second window opens; the hook decides where the address goes instead.
      self->request_new_window(action);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return self->decide_response(decision);
  }
  return FALSE;
}

gboolean GtkShellWebView::decide_navigation(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string url = uri_of(webkit_navigation_action_get_request(action));
  const bool by_shell = is_shell_load(shell_load_, url);
  if (by_shell) {
    shell_load_.clear();
    program_load_asked_ = url;
  }
  // What the web process turns a stopped request into is never a destination of its own.
  if (is_stopped_request(url) || !may_load_local_page(url, committed_url_, by_shell)) {
    if (by_shell) program_leaving_ = false;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const WindowSpec& spec = window_.spec();
  if (!spec.on_navigation) return FALSE;
  AskedNavigation asked_for = asked(action);
  const NavigationRequest request = request_for(url, Requester::unknown, asked_for);
  switch (spec.on_navigation(app_, request)) {
    case NavigationVerdict::proceed:
      return FALSE;
    case NavigationVerdict::decide_later:
      defer(std::move(url), std::move(asked_for));
      return FALSE;
    case NavigationVerdict::stop:
      break;
  }
  // The shell's load goes nowhere: the page it would have left is no longer being left.
  if (by_shell) program_leaving_ = false;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The last word on what the page itself shows: whatever reaches a response as the page's own
// document must belong in the window.
gboolean GtkShellWebView::decide_response(WebKitPolicyDecision* decision) {
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  const std::string url = uri_of(webkit_response_policy_decision_get_request(response));
  AskedNavigation asked_for = take_deferred(url).value_or(AskedNavigation{});
  // The main frame's own document: the end of the load in progress.
  asked_for.program_load = program_chain_;
  if (recovery_->replaces_response(
          webkit_response_policy_decision_get_response(response),
          webkit_response_policy_decision_is_mime_type_supported(response))) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // The program's own pages were let in, or not, when the navigation was asked for.
  if (is_local_page_address(url) || page_verdict(url, asked_for) == NavigationVerdict::proceed)
    return FALSE;
  program_load_turned_away_ = !program_chain_.empty();
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkShellWebView::request_new_window(WebKitNavigationAction* action) {
  const WindowSpec& spec = window_.spec();
  if (!spec.on_new_window) return;
  const AskedNavigation asked_for = asked(action);
  const NavigationRequest request = request_for(
      uri_of(webkit_navigation_action_get_request(action)), asked_for.started_by, asked_for);
  spec.on_new_window(app_, request);
}

std::optional<WindowSpec> GtkShellWebView::popup_for(WebKitNavigationAction* action) {
  const WindowSpec& spec = window_.spec();
  if (!spec.on_popup) return std::nullopt;
  const AskedNavigation asked_for = asked(action);
  return spec.on_popup(app_, request_for(uri_of(webkit_navigation_action_get_request(action)),
                                         asked_for.started_by, asked_for));
}

GtkWidget* GtkShellWebView::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                      gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  // A script's window.open comes here without a policy decision first, a link's target after
  // one that allowed it; either way the hook is asked here for the window it gets.
  if (auto spec = self->popup_for(action))
    return self->app_.open_child_window(std::move(*spec), self->view_);
  self->request_new_window(action);
  return nullptr;
}

// The web process stopped a request of the page's own document before it left. The page stays
// where it was; the navigation hook decides whether the address goes to another program, by the
// rules of the document that started the navigation, as the request's Referer names it.
gboolean GtkShellWebView::on_user_message_received(WebKitWebView*, WebKitUserMessage* message,
                                                   gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  if (note_permission_announcement(self->view_, message)) return TRUE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (g_strcmp0(webkit_user_message_get_name(message), CHAIN_STARTED_MESSAGE) == 0) {
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
      const char* uri = nullptr;
      g_variant_get(parameters, "(&s)", &uri);
      self->chain_started(uri);
    }
    return TRUE;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), STOPPED_NAVIGATION_MESSAGE) != 0)
    return FALSE;
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return TRUE;
  const char* uri = nullptr;
  const char* referrer = nullptr;
  const char* start = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &uri, &referrer, &start);
  const std::string url = uri;
  AskedNavigation asked_for = self->take_deferred(url).value_or(AskedNavigation{});
  asked_for.started_by = requester_by_referrer(referrer, self->committed_url_);
  // Only a request of the very chain that the program began speaks for the program: the page
  // may start a chain of its own meanwhile.
  if (!self->program_chain_.empty() && self->program_chain_ == start)
    asked_for.program_load = self->program_chain_;
  (void)self->page_verdict(url, asked_for);
  return TRUE;
}

// A deferred navigation of the page that fails before any response (its host cannot be
// reached) is decided now: an address that belongs in the browser goes there, and the page stays
// as it was instead of showing an error for a site it was never meant to show.
gboolean GtkShellWebView::settle_failed_navigation(const gchar* failing_uri, const GError* error) {
  if (!failing_uri) return FALSE;
  // The web process stopped the page's request before it left, and the navigation hook has
  // already had its address: the page stays as it was, with nothing to show.
  if (std::string_view(failing_uri) == STOPPED_REQUEST_URI) return TRUE;
  std::optional<AskedNavigation> asked_for = take_deferred(failing_uri);
  if (!asked_for) return FALSE;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      error->domain == WEBKIT_POLICY_ERROR)
    return FALSE;
  asked_for->program_load = program_chain_;
  return page_verdict(failing_uri, *asked_for) == NavigationVerdict::proceed ? FALSE : TRUE;
}

// A failure that the navigation concern settles is not a page to bring back; only one that it
// leaves may get a stand-in page, and only one left by both gets the engine's error page.
gboolean GtkShellWebView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                         GError* error, gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  self->program_leaving_ = false;
  if (self->settle_failed_navigation(failing_uri, error)) {
    self->program_load_stopped();
    return TRUE;
  }
  // The navigation policy turned the load's response away (a policy error is also how a load
  // that became a download ends).
  if (std::exchange(self->program_load_turned_away_, false) && error &&
      error->domain == WEBKIT_POLICY_ERROR)
    self->program_load_stopped();
  return self->recovery_->load_failed(failing_uri, error) ? TRUE : FALSE;
}

// The web view's address is not yet the one being loaded when a page's script started the load;
// the web process names it when the first request leaves (chain_started).
void GtkShellWebView::load_started() {
  program_leaving_ = false;
  chain_is_program_ = is_program_load(!program_load_asked_.empty(), committed_url_);
  program_load_asked_.clear();
  program_chain_.clear();
}

void GtkShellWebView::chain_started(std::string uri) {
  if (chain_is_program_) program_chain_ = std::move(uri);
}

void GtkShellWebView::program_load_stopped() {
  if (program_chain_.empty() || !view_ || !shows_no_page(committed_url_)) return;
  const WindowSpec& spec = window_.spec();
  if (!spec.on_page_failure) return;
  auto page = spec.on_page_failure({PageTrouble::sent_away, program_chain_});
  if (!page) return;
  // Shown for the address the program asked for: its button and a reload go there again.
  const std::string base = std::exchange(program_chain_, "");
  webkit_web_view_load_alternate_html(view_, page->c_str(), base.c_str(), nullptr);
}

// The committed address is known before recovery asks which page now stands in for which.
void GtkShellWebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  if (event == WEBKIT_LOAD_STARTED) self->load_started();
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    self->committed_url_ = uri ? uri : "";
    self->program_chain_.clear();
    // A page that paints no background of its own gets the engine's usual white.
    static constexpr GdkRGBA white{1.0, 1.0, 1.0, 1.0};
    if (self->committed_url_ != splash_page_address())
      webkit_web_view_set_background_color(view, &white);
    self->page_dialogs_->page_changed();
    self->window_.close_guard().page_replaced();
    self->window_.splash().page_shown();
  }
  self->recovery_->load_changed(event);
  if (event == WEBKIT_LOAD_COMMITTED) self->app_.page_address(self->window_, self->committed_url_);
  if (event == WEBKIT_LOAD_FINISHED && self->committed_url_ != splash_page_address())
    self->app_.page_loaded();
}

// The page's own moves within its document change the address without a load. During a load the
// address is the one asked for, not yet the page's: the load's commit reports it.
void GtkShellWebView::on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || webkit_web_view_is_loading(view)) return;
  self->app_.page_address(self->window_, uri);
}

// The engine's answer to the window's close: the page lets it go.
void GtkShellWebView::on_close(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  // A child window is its page's to close (a sign-in done); nothing of the user's goes with it.
  if (!self->window_.spec().opener.empty()) {
    self->window_.destroy();
    return;
  }
  self->window_.close_guard().page_agrees();
}

void GtkShellWebView::on_responsive_changed(WebKitWebView*, GParamSpec*, gpointer data) {
  static_cast<GtkShellWebView*>(data)->hung_->responsiveness_changed();
}

void GtkShellWebView::on_web_process_terminated(WebKitWebView*,
                                                WebKitWebProcessTerminationReason reason,
                                                gpointer data) {
  static_cast<GtkShellWebView*>(data)->recovery_->web_process_terminated(reason);
}

gboolean GtkShellWebView::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                           gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  GtkShellWindow& window = self->window_;
  // The engine would draw its own question inside the page, out of reach of a screen reader.
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    const LeaveQuestion question =
        leave_question(self->committed_url_, self->app_.service_host(), self->program_leaving_);
    if (question.ask == LeaveAsk::leave_at_once) {
      // Answered as the handler returns; the page is left as if the user had said so.
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      return TRUE;
    }
    return window.close_guard().page_asks(dialog, question.site);
  }
  return show_script_dialog(window.gtk_window(), window.spec().title, dialog,
                            {self->app_.dialog_secret(), self->app_.service_host()},
                            self->page_dialogs_);
}

gboolean GtkShellWebView::on_enter_fullscreen(WebKitWebView*, gpointer data) {
  return static_cast<GtkShellWebView*>(data)->window_.page_enters_fullscreen();
}

gboolean GtkShellWebView::on_leave_fullscreen(WebKitWebView*, gpointer data) {
  return static_cast<GtkShellWebView*>(data)->window_.page_leaves_fullscreen();
}

gboolean GtkShellWebView::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                          WebKitHitTestResult* hit, gpointer data) {
  return shape_context_menu(static_cast<GtkShellWebView*>(data)->app_, menu, hit) ? TRUE : FALSE;
}

gboolean GtkShellWebView::on_button_press_event(GtkWidget* view, GdkEventButton* event,
                                                gpointer data) {
  static_cast<GtkShellWebView*>(data)->note_user_activation();
  return follow_history_button(WEBKIT_WEB_VIEW(view), event) ? TRUE : FALSE;
}

// Keys the window takes for its menu never reach the web view; a modifier alone, or Esc, is no
// wish to act.
gboolean GtkShellWebView::on_key_press_event(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (!event->is_modifier && event->keyval != GDK_KEY_Escape)
    static_cast<GtkShellWebView*>(data)->note_user_activation();
  return FALSE;
}

gboolean GtkShellWebView::on_touch_event(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkShellWebView*>(data)->note_user_activation();
  return FALSE;
}

// Ctrl + wheel zooms, before the engine would scroll the page with it.
gboolean GtkShellWebView::on_scroll_event(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  return zoom_by_wheel(self->app_, self->window_.spec(), self->zoom_gestures_, event) ? TRUE
                                                                                      : FALSE;
}

// A touchpad's pinch comes only as a generic event; it zooms as Ctrl + wheel does.
gboolean GtkShellWebView::on_event(GtkWidget*, GdkEvent* event, gpointer data) {
  if (event->type != GDK_TOUCHPAD_PINCH) return FALSE;
  auto* self = static_cast<GtkShellWebView*>(data);
  return zoom_by_pinch(self->app_, self->window_.spec(), self->zoom_gestures_,
                       &event->touchpad_pinch)
             ? TRUE
             : FALSE;
}

gboolean GtkShellWebView::on_show_notification(WebKitWebView* view,
                                               WebKitNotification* notification, gpointer data) {
  return show_page_notification(static_cast<GtkShellWebView*>(data)->app_, view, notification)
             ? TRUE
             : FALSE;
}

gboolean GtkShellWebView::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                                gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  return answer_site_permission(self->app_, self->window_, request) ? TRUE : FALSE;
}

void GtkShellWebView::on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint,
                                            GtkSelectionData* data, guint, guint, gpointer self) {
  auto* view = static_cast<GtkShellWebView*>(self);
  drop_data_arrived(view->app_, view->window_, context, data);
}

gboolean GtkShellWebView::on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint,
                                       gpointer self) {
  auto* view = static_cast<GtkShellWebView*>(self);
  return drop_starts(view->app_, view->window_, context);
}

void GtkShellWebView::on_capture_state(WebKitWebView*, GParamSpec*, gpointer data) {
  show_capture_state(static_cast<GtkShellWebView*>(data)->window_);
}

gboolean GtkShellWebView::on_query_permission_state(WebKitWebView* view,
                                                    WebKitPermissionStateQuery* query, gpointer) {
  return answer_permission_query(view, query) ? TRUE : FALSE;
}

// A page's window.print(): the engine shows the print dialog once this returns FALSE, and prints
// the frame that asked. In a run of the page's dialogs, the program first asks whether to print
// at all, with the offer to stop the page's dialogs.
gboolean GtkShellWebView::on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  const DialogAdmission admission = self->page_dialogs_->admit(DialogClock::now());
  if (admission == DialogAdmission::answer_at_once) return TRUE;
  if (admission == DialogAdmission::show_with_stop) {
    bool stop = false;
    if (!ask_to_print_again(self->window_.gtk_window(), self->window_.spec().title, stop)) {
      self->page_dialogs_->closed(DialogClock::now(), stop);
      return TRUE;
    }
  }
  prepare_print(operation);
  watch_page_print(operation, self->page_dialogs_);
  return FALSE;
}

// A site or a proxy asks for a user name and password: the program's own box answers, named by
// who asks, where the engine would draw its own inside the page.
gboolean GtkShellWebView::on_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                          gpointer data) {
  auto* self = static_cast<GtkShellWebView*>(data);
  return answer_sign_in(self->window_.gtk_window(), request, self->app_.service_host(),
                        self->window_.spec().title);
}

}  // namespace orvane::shell::gtk
