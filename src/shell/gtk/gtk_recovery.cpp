// A window whose page cannot be shown is all the user has to click: it must not stay blank or on
// an engine's error text. A failed load of the service shows a built-in page in its place, which
// goes back to that address by itself once the service answers again; a page whose process ended
// is reloaded once, and explained when it ends again soon after.

#include "shell/gtk/gtk_recovery.h"

#include <chrono>
#include <optional>
#include <string>

#include "shell/bad_days.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_reachability.h"
#include "shell/recovery.h"
#include "shell/stand_in_wait.h"
#include "shell/url.h"

namespace orvane::shell::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// What went wrong with a load of the page, as far as bringing it back goes. Nothing when the
// load was stopped on purpose: another navigation, the navigation policy, a download, a viewer
// that took the content over.
std::optional<PageTrouble> trouble_of(const GError* error) {
  if (!error) return PageTrouble::unreachable;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return std::nullopt;
  if (error->domain == G_TLS_ERROR) return PageTrouble::certificate;
  return PageTrouble::unreachable;
}

constexpr guint16 HTTPS_PORT = 443;

class ViewRecovery final : public PageRecovery {
 public:
  ViewRecovery(GtkShellApp& app, WebKitWebView* view) : app_(app), view_(view) {}

  ~ViewRecovery() override {
    stop_retrying();
    stop_watching_silence();
    if (bare_idle_) g_source_remove(bare_idle_);
    if (idle_) g_source_remove(idle_);
    if (!monitor_) return;
    g_signal_handler_disconnect(monitor_, network_handler_);
    g_object_unref(monitor_);
  }

  ViewRecovery(const ViewRecovery&) = delete;
  ViewRecovery& operator=(const ViewRecovery&) = delete;

  bool load_failed(const gchar* failing_uri, const GError* error) override {
    stop_watching_silence();
    const auto trouble = trouble_of(error);
    if (!failing_uri || !trouble) return false;
    return show_stand_in(*trouble, failing_uri);
  }

  void load_changed(WebKitLoadEvent event) override {
    // A redirect is a new request, to a host that may be as silent.
    if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_REDIRECTED)
      watch_silence();
    else
      stop_watching_silence();
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri || !wait_.stand_in_committed(uri)) wait_.page_shown(waits_for(uri));
    restart();
  }

  bool replaces_response(WebKitURIResponse* response, bool showable) override {
    stop_watching_silence();
    const char* uri = webkit_uri_response_get_uri(response);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (!uri || !headers) return false;
    std::optional<std::uint64_t> length;
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    if (!is_bare_failure(webkit_uri_response_get_status_code(response), length, showable))
      return false;
    const std::string url = uri;
    if (!page_for(PageTrouble::unavailable, url)) return false;
    const char* asked = soup_message_headers_get_one(headers, "Retry-After");
    bare_ = BareFailure{url, asked ? retry_after(asked, std::time(nullptr)) : std::nullopt};
    // Not from inside the engine's decision: the ignored response ends that load first.
    if (!bare_idle_) bare_idle_ = g_idle_add(show_bare_failure, this);
    return true;
  }

  void web_process_terminated(WebKitWebProcessTerminationReason reason) override {
    // Only this program ends the process on purpose, and then it wants it ended.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    // A load asked for while the engine is still taking the old process down is dropped.
    if (!idle_) idle_ = g_idle_add(bring_back, this);
  }

 private:
  struct BareFailure {
    std::string url;
    std::optional<std::chrono::seconds> retry_after;
  };
  GtkShellWindow* window() const { return app_.window_for_view(view_); }

  // The address that the program's own page at `uri` waits for, if it is one that does.
  std::optional<std::string> waits_for(const char* uri) const {
    GtkShellWindow* window = this->window();
    if (!window || !uri || !window->spec().stands_in_for) return std::nullopt;
    return window->spec().stands_in_for(uri);
  }

  bool show_stand_in(PageTrouble trouble, const std::string& url,
                     std::optional<std::chrono::seconds> retry_after = std::nullopt) {
    // A failed attempt to go back leaves the stand-in on screen, which is right as it is; loading
    // it again would only start its waiting over.
    if (wait_.shows({trouble, url}, retry_after))
      return window() && window()->spec().on_page_failure;
    return load_stand_in(trouble, url, retry_after);
  }

  std::optional<std::string> page_for(PageTrouble trouble, const std::string& url) const {
    GtkShellWindow* window = this->window();
    if (!window || !window->spec().on_page_failure) return std::nullopt;
    return window->spec().on_page_failure({trouble, url});
  }

  static gboolean show_bare_failure(gpointer data) {
    auto* self = static_cast<ViewRecovery*>(data);
    self->bare_idle_ = 0;
    if (auto bare = std::exchange(self->bare_, std::nullopt))
      (void)self->show_stand_in(PageTrouble::unavailable, bare->url, bare->retry_after);
    return G_SOURCE_REMOVE;
  }

  // A load of the page's document that has no answer at all after a few seconds: either the
  // service is slow, which the splash covers, or it never completes a secure connection, which
  // the engine would wait on for long and then explain in its own words. A handshake of the
  // program's own tells the two apart, within a bound.
  void watch_silence() {
    stop_watching_silence();
    const char* uri = webkit_web_view_get_uri(view_);
    if (!uri || !page_for(PageTrouble::unavailable, uri)) return;
    silent_url_ = uri;
    silence_timer_ = g_timeout_add_seconds(
        static_cast<guint>(SILENT_LOAD_CHECK_AFTER.count()),
        [](gpointer data) -> gboolean {
          auto* self = static_cast<ViewRecovery*>(data);
          self->silence_timer_ = 0;
          self->check_silence();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  void stop_watching_silence() {
    if (silence_timer_) g_source_remove(silence_timer_);
    silence_timer_ = 0;
    if (silence_probe_) {
      g_cancellable_cancel(silence_probe_);
      g_clear_object(&silence_probe_);
    }
  }

  void check_silence() {
    const auto url = parse_url(silent_url_);
    if (!url || !url->has_host) return;
    silence_probe_ = g_cancellable_new();
    // Cancelled by the owner before it goes, so the answer never reaches an object that is gone.
    check_secure_answer(
        url->host, url->port.value_or(HTTPS_PORT),
        std::chrono::duration_cast<std::chrono::milliseconds>(SECURE_CONNECTION_TIMEOUT),
        silence_probe_, [this](SecureAnswer answer) {
          g_clear_object(&silence_probe_);
          if (answer != SecureAnswer::silent || !webkit_web_view_is_loading(view_)) return;
          const std::string url = silent_url_;
          webkit_web_view_stop_loading(view_);
          (void)show_stand_in(PageTrouble::unavailable, url);
        });
  }

  // Whether the window has a page to show for the trouble, which is then loading.
  bool load_stand_in(PageTrouble trouble, const std::string& url,
                     std::optional<std::chrono::seconds> retry_after = std::nullopt) {
    auto page = page_for(trouble, url);
    if (!page) return false;
    wait_.stand_in_loading({trouble, url}, retry_after);
    // Shown for the failed address: the history keeps that address, and the engine's reload goes
    // back to it.
    webkit_web_view_load_alternate_html(view_, page->c_str(), url.c_str(), nullptr);
    return true;
  }

  static gboolean bring_back(gpointer data) {
    auto* self = static_cast<ViewRecovery*>(data);
    self->idle_ = 0;
    if (!self->window()) return G_SOURCE_REMOVE;
    const auto now = Clock::now();
    if (reloads_by_itself(self->last_automatic_reload_, now)) {
      self->last_automatic_reload_ = now;
      webkit_web_view_reload(self->view_);
      return G_SOURCE_REMOVE;
    }
    const char* uri = webkit_web_view_get_uri(self->view_);
    (void)self->load_stand_in(PageTrouble::stopped, uri && *uri ? uri : "about:blank");
    return G_SOURCE_REMOVE;
  }

  void stop_retrying() {
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    if (probe_) {
      g_cancellable_cancel(probe_);
      g_object_unref(probe_);
      probe_ = nullptr;
    }
  }

  void restart() {
    stop_retrying();
    if (!wait_.target()) return;
    watch_network();
    if (auto delay = wait_.next_wait()) arm_timer(*delay);
  }

  // Only a page that waits for the network cares when it comes back. The monitor may ask the
  // desktop's network service on the bus, which a start that goes straight to the service need
  // not wait for.
  void watch_network() {
    if (monitor_) return;
    monitor_ = G_NETWORK_MONITOR(g_object_ref(g_network_monitor_get_default()));
    network_handler_ =
        g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
  }

  void arm_timer(std::chrono::seconds delay) {
    if (timer_) g_source_remove(timer_);
    timer_ = g_timeout_add_seconds(
        static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          auto* self = static_cast<ViewRecovery*>(data);
          self->timer_ = 0;
          self->probe();
          return G_SOURCE_REMOVE;
        },
        this);
  }

  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    auto* self = static_cast<ViewRecovery*>(data);
    if (!available || !self->wait_.network_changed()) return;
    if (self->timer_) g_source_remove(self->timer_);
    self->timer_ = 0;
    self->probe();
  }

  // The same check as the one at start-up, for the host of the address the stand-in waits for:
  // whether loading it again has a chance.
  void probe() {
    if (probe_) return;
    const auto target = wait_.target();
    if (!target) return;
    const auto url = parse_url(target->address);
    if (!url || !url->has_host) return;
    probe_ = g_cancellable_new();
    // Cancelled by the owner before it goes, so the answer never reaches an object that is gone.
    check_reachable(url->host, url->port.value_or(HTTPS_PORT), REACHABILITY_TIMEOUT, probe_,
                    [this](bool reached) { probed(reached); });
  }

  void probed(bool reached) {
    g_clear_object(&probe_);
    // The stand-in is replaced, not left behind in the history: going back from the page that
    // came back must not land on a page that goes forward again by itself.
    if (auto address = wait_.tried(reached))
      if (GtkShellWindow* window = this->window())
        (void)window->view().evaluate_script(location_replace_script(*address));
    // Should that load fail too, the stand-in stays and the next attempt waits longer.
    if (auto delay = wait_.next_wait()) arm_timer(*delay);
  }

  GtkShellApp& app_;
  WebKitWebView* view_;  // owns this object
  GNetworkMonitor* monitor_ = nullptr;
  gulong network_handler_ = 0;
  // What the page on screen waits for, and how its tries stand.
  StandInWait wait_;
  std::optional<Clock::time_point> last_automatic_reload_;
  guint timer_ = 0;
  guint idle_ = 0;
  GCancellable* probe_ = nullptr;
  // The bare failure that a stand-in replaces on the next idle.
  std::optional<BareFailure> bare_;
  guint bare_idle_ = 0;
  // The load without an answer so far, and the check of its secure connection.
  std::string silent_url_;
  guint silence_timer_ = 0;
  GCancellable* silence_probe_ = nullptr;
};

}  // namespace

PageRecovery& PageRecovery::attach(GtkShellApp& app, WebKitWebView* view) {
  // It lives as long as the web view whose signals it is given.
  auto* recovery = new ViewRecovery(app, view);
  g_object_set_data_full(G_OBJECT(view), "orvane-page-recovery", recovery,
                         [](gpointer p) { delete static_cast<ViewRecovery*>(p); });
  return *recovery;
}

}  // namespace orvane::shell::gtk
