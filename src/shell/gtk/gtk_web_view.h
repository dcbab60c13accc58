#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/app.h"
#include "shell/gtk/gtk_window_keys.h"
#include "shell/page_dialogs.h"

namespace orvane::shell::gtk {

class GtkShellApp;
class GtkShellWindow;
class PageRecovery;
class HungPage;

// The web view of one window, with what it knows of the page's navigations: which address the
// shell itself loads, which the page has committed, and which wait for a verdict. Every signal
// of the engine's web view is handled here, one handler a signal, each of which passes the
// signal on to the concerns it matters to, in a fixed order.
class GtkShellWebView final : public WebView {
 public:
  // A new engine's web view for a window, floating as widgets are made, with the program's
  // settings.
  static WebKitWebView* make(WebKitWebContext* context, const std::string& user_agent,
                             WebKitUserContentManager* content);
  // The same for a page's child window: it shares the engine's process and session with
  // `related`, whose page is its `window.opener`.
  static WebKitWebView* make_related(WebKitWebView* related, const std::string& user_agent,
                                     WebKitUserContentManager* content);

  // Takes the floating reference of `view`, which the window then packs.
  GtkShellWebView(GtkShellApp& app, GtkShellWindow& window, WebKitWebView* view);
  ~GtkShellWebView() override;

  GtkShellWebView(const GtkShellWebView&) = delete;
  GtkShellWebView& operator=(const GtkShellWebView&) = delete;

  Result<void> load(const StartAddress& address) override;
  Result<void> evaluate_script(std::string_view script) override;
  Result<void> set_zoom(double factor) override;
  Result<void> reload() override;
  std::string current_url() const override;
  Result<PhysicalPosition> position() const override;
  Result<PhysicalSize> size() const override;
  Result<void> find_in_page() override;
  Result<void> print() override;
  bool is_responsive() const override;

  // Null once closed.
  WebKitWebView* widget() const { return view_; }
  // The window's first page, once the window has drawn its first frame (gtk_web_view.cpp).
  void load_start_address();
  // The user's latest click or key press in the page, if any.
  const std::optional<UserActivation>& latest_activation() const { return activation_; }
  // The dialogs of the page it shows.
  PageDialogGuard& page_dialogs() { return *page_dialogs_; }
  // Lets go of the engine's web view, whose window is being destroyed: its signals no longer
  // reach this object, which may outlive it by a moment.
  void close();

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*,
                                 gpointer self);
  static gboolean on_user_message_received(WebKitWebView*, WebKitUserMessage*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  static void on_close(WebKitWebView*, gpointer self);
  static void on_uri_changed(WebKitWebView*, GParamSpec*, gpointer self);
  static gboolean on_enter_fullscreen(WebKitWebView*, gpointer self);
  static gboolean on_leave_fullscreen(WebKitWebView*, gpointer self);
  static void on_responsive_changed(WebKitWebView*, GParamSpec*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                        gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self);
  static gboolean on_button_press_event(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_key_press_event(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean on_touch_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_scroll_event(GtkWidget*, GdkEventScroll*, gpointer self);
  static void on_capture_state(WebKitWebView*, GParamSpec*, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*,
                                    guint info, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time,
                               gpointer self);
  static gboolean on_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_show_notification(WebKitWebView*, WebKitNotification*, gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
  static gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery*,
                                            gpointer self);
  static gboolean on_print(WebKitWebView*, WebKitPrintOperation*, gpointer self);
  static gboolean on_authenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer self);

  gboolean decide_navigation(WebKitPolicyDecision* decision);
  gboolean decide_response(WebKitPolicyDecision* decision);
  void request_new_window(WebKitNavigationAction* action);
  // The child window the request opens, if it opens one.
  std::optional<WindowSpec> popup_for(WebKitNavigationAction* action);
  // Whether the navigation concern settles a failed load: the page then stays as it was.
  gboolean settle_failed_navigation(const gchar* failing_uri, const GError* error);
  // What the engine said of a navigation when it was asked for.
  struct AskedNavigation {
    bool user_gesture = false;
    Requester started_by = Requester::unknown;
    std::optional<UserActivation> activation;
    NavigationCause cause = NavigationCause::other;
    std::string program_load;
  };
  AskedNavigation asked(WebKitNavigationAction* action) const;
  // The navigation hook's verdict on an address that is the page's own document.
  NavigationVerdict page_verdict(const std::string& url, const AskedNavigation& asked);
  // What the navigation and new-window hooks are told of a request.
  NavigationRequest request_for(std::string url, Requester from,
                                const AskedNavigation& asked) const;
  // Navigations whose verdict waits for their requester.
  void defer(std::string url, AskedNavigation asked);
  std::optional<AskedNavigation> take_deferred(std::string_view url);
  // A click or a key press in the page: what the user does there, as opposed to what the
  // page's script does by itself.
  void note_user_activation();
  void load(std::string uri);
  static gboolean on_first_frame(GtkWidget*, cairo_t*, gpointer self);
  static gboolean on_start_due(gpointer self);
  void stop_waiting_for_first_frame();
  // The main frame starts a load: whether the program began it (program_load.cpp's rules).
  void load_started();
  // The web process names the first address of the page's own load.
  void chain_started(std::string uri);
  // After the program's own load was stopped: the window keeps the page it was on, and shows a
  // built-in page in place of nobody's.
  void program_load_stopped();

  GtkShellApp& app_;
  GtkShellWindow& window_;
  WebKitWebView* view_ = nullptr;
  // Lives as long as the engine's web view, which owns it.
  PageRecovery* recovery_ = nullptr;
  ZoomGestures zoom_gestures_;
  HungPage* hung_ = nullptr;
  std::deque<std::pair<std::string, AskedNavigation>> deferred_;
  // The user's latest click or key press in the page, and the serial of the next one.
  std::optional<UserActivation> activation_;
  std::uint64_t next_activation_ = 1;
  // Shared with what outlives the web view: a print of the page still running.
  std::shared_ptr<PageDialogGuard> page_dialogs_ = std::make_shared<PageDialogGuard>();
  // The address of the document shown, as committed.
  std::string committed_url_;
  // An address the shell itself is loading, which may be one of the program's own pages.
  std::string shell_load_;
  // The shell's load once the engine has let it go, until the main frame starts it.
  std::string program_load_asked_;
  // The first address of the main frame's load in progress when the program began it; kept
  // after the load ends without a page, for what the web process still says of it.
  std::string program_chain_;
  // The program has asked to load an address and the old page is still being asked to go.
  bool program_leaving_ = false;
  // The main frame's load in progress is the program's, by how it started.
  bool chain_is_program_ = false;
  // The response of the program's load was turned away by the navigation policy.
  bool program_load_turned_away_ = false;
  // The first page waits for the window's first frame, with a bound on the wait: while the
  // source that starts it is due, an address asked for is kept for it.
  std::optional<std::string> start_address_;
  gulong first_frame_handler_ = 0;
  guint start_due_ = 0;
};

}  // namespace orvane::shell::gtk
