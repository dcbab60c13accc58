#pragma once

// The GTK 3 + WebKitGTK backend of the shell. Only files in this folder include these headers.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace orvane::shell::gtk {

class GtkShellApp;

// A top-level window whose content is the menu bar (once attached) above one web view.
class GtkShellWindow final : public Window, public WebView {
 public:
  GtkShellWindow(GtkShellApp& app, WindowSpec spec, WebKitWebView* view);
  ~GtkShellWindow() override;

  // Window
  const std::string& label() const override { return spec_.label; }
  WebView* webview() override { return view_ ? this : nullptr; }
  std::string title() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<bool> is_maximized() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_visible() const override;
  Result<bool> is_decorated() const override;
  Result<bool> is_fullscreen() const override;
  Result<std::vector<Monitor>> available_monitors() const override;
  bool can_position() const override;
  Result<bool> is_page_fullscreen() const override;
  Result<PhysicalPosition> inner_position() const override;
  Result<PhysicalSize> outer_size() const override;
  Result<double> scale_factor() const override;
  Result<bool> is_focused() const override;
  Result<bool> is_resizable() const override;
  Result<bool> is_always_on_top() const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<std::optional<Monitor>> primary_monitor() const override;
  Result<PhysicalPosition> cursor_position() const override;
  Result<std::string> theme() const override;
  Result<void> toggle_maximize() override;
  Result<void> set_decorated(bool decorated) override;
  Result<void> set_outer_position(PhysicalPosition position) override;
  Result<void> set_inner_size(PhysicalSize size) override;
  Result<void> maximize() override;
  Result<void> set_fullscreen(bool fullscreen) override;
  Result<void> show_and_focus() override;

  // WebView
  Result<void> load(const StartAddress& address) override;
  Result<void> evaluate_script(std::string_view script) override;
  Result<void> set_zoom(double factor) override;
  Result<void> reload() override;
  std::string current_url() const override;
  Result<PhysicalPosition> position() const override;
  Result<PhysicalSize> size() const override;
  Result<void> find_in_page() override;
  Result<void> print() override;

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  const WindowSpec& spec() const { return spec_; }
  void attach_menu(GtkWidget* menu_bar, GtkAccelGroup* accelerators);
  void load_start_address();

 private:
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  // Once the window manager has put its frame round the window, the whole frame fits the screen.
  static gboolean on_first_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_page_enters_fullscreen(WebKitWebView*, gpointer self);
  static gboolean on_page_leaves_fullscreen(WebKitWebView*, gpointer self);
  static gboolean on_key_press_in_page_fullscreen(GtkWidget*, GdkEventKey*, gpointer self);
  // Whether a close must wait until the engine has finished entering or leaving a page's full
  // screen; if so, the close is asked again when it has.
  bool close_waits_for_page_fullscreen();
  // Tells the facilities where the window is and how large, if that changed (or `always`).
  void report_geometry(bool always);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*,
                                 gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage*, gpointer self);
  gboolean decide_navigation(WebKitPolicyDecision* decision);
  gboolean decide_response(WebKitPolicyDecision* decision);
  void request_new_window(WebKitNavigationAction* action);
  // The navigation hook's verdict on an address that is the page's own document.
  NavigationVerdict page_verdict(const std::string& url, bool user_gesture);
  // Navigations whose verdict waits for their requester, with their user-gesture flag.
  void defer(std::string url, bool user_gesture);
  std::optional<bool> take_deferred(std::string_view url);
  void load(std::string uri);
  int scale() const;
  GdkWindowState gdk_state() const;
  // The work area (logical pixels) of the monitor the window is on, or will open on.
  GdkRectangle work_area() const;
  // The window's least size: the program's own, unless the screen is smaller than that.
  void limit_least_size(int width, int height);

  GtkShellApp& app_;
  WindowSpec spec_;
  GtkWindow* window_ = nullptr;
  GtkBox* box_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  PhysicalPosition last_position_{INT32_MIN, INT32_MIN};
  std::deque<std::pair<std::string, bool>> deferred_;
  // The address of the document shown, as committed.
  std::string committed_url_;
  // An address the shell itself is loading, which may be one of the program's own pages.
  std::string shell_load_;
  PhysicalSize last_size_{};
  // Where the window was asked to go before it was first shown (logical pixels).
  std::optional<GdkPoint> placed_at_;
  // A page's full screen, and whether the user had the window full screen before it.
  bool page_fullscreen_ = false;
  bool fullscreen_before_page_ = false;
  // When the page last entered or left its full screen (monotonic, microseconds), and a close
  // waiting for the engine to be done with that.
  gint64 page_fullscreen_changed_at_ = 0;
  guint waiting_close_ = 0;
};

// What each window's web view gets besides the window's own handlers: pages that fail or whose
// process ends are brought back (gtk_recovery.cpp), the context menu fits a one-window program
// (gtk_context_menu.cpp), and the history keys and mouse buttons move through its history
// (gtk_history.cpp).
void watch_page_recovery(GtkShellApp& app, GtkShellWindow& window);
void shape_context_menu(GtkShellApp& app, GtkShellWindow& window);
void follow_history_keys(GtkShellWindow& window);

class GtkShellApp final : public App {
 public:
  GtkShellApp(AppDescription description, AppContext context);
  ~GtkShellApp() override;

  int run();

  Window* window(std::string_view label) override;
  Result<Window*> create_window(WindowSpec spec) override;
  Result<void> set_menu(std::vector<MenuEntry> menu_bar) override;
  Result<void> open_url(std::string_view url) override;
  std::optional<std::filesystem::path> user_folder(UserFolder folder) const override;
  const AppConfig& config() const override { return context_.config; }
  const CommandPermissions& permissions() const override { return context_.permissions; }
  std::vector<std::string> window_labels() const override;
  void show_message(Window* parent, MessageDialogSpec spec,
                    std::function<void(std::string)> done) override;
  void show_file_dialog(Window* parent, FileDialogSpec spec,
                        std::function<void(std::optional<std::vector<std::string>>)> done) override;
  Result<void> reveal_item(const std::filesystem::path& path) override;
  void send_notification(const Notification& notification) override;
  void exit(int status) override;
  void run_in_background(std::function<MainThreadTask()> work) override;
  Plugin* plugin(std::string_view name) override;

  // Called by windows.
  void window_event(GtkShellWindow& window, const WindowEvent& event);
  void window_destroyed(GtkShellWindow& window);
  void menu_event(const std::string& id);
  void standard_item(StandardItem kind);
  void download_started(WebKitDownload* download);
  void local_request(WebKitURISchemeRequest* request);
  GtkShellWindow* window_for_view(WebKitWebView* view);
  GApplication* application() const { return G_APPLICATION(application_); }
  // The page bridge and page scripts of a new web view.
  WebKitUserContentManager* make_user_content();
  void page_message(WebKitUserContentManager* content, JSCValue* message,
                    WebKitScriptMessageReply* reply);

 protected:
  ManagedState& managed_state() override { return description_.state; }

 private:
  static void on_activate(GApplication*, gpointer self);
  Result<WebKitWebContext*> web_context();
  void configure_web_process(WebKitWebContext* context);
  GtkShellWindow* main_window();
  void apply_menu(GtkShellWindow& window);

  AppDescription description_;
  AppContext context_;
  std::vector<std::unique_ptr<Plugin>> core_plugins_;
  std::string bridge_key_;
  std::string bridge_channel_;
  GtkApplication* application_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::unique_ptr<GtkShellWindow>, std::less<>> windows_;
  std::vector<MenuEntry> menu_;
  bool has_menu_ = false;
  bool set_up_ = false;
  int exit_status_ = 0;
};

// Desktop notifications (gtk_notify.cpp): the application's actions that their buttons and clicks
// activate, the origins allowed to notify, and a web view's notifications and permission requests.
void add_notification_actions(GtkShellApp& app, GtkApplication* application);
void allow_notifications(WebKitWebContext* context, const std::vector<std::string>& origins);
void connect_page_notifications(GtkShellApp& app, WebKitWebView* view);

// The find bar (gtk_find.cpp): the web view in a column below its find bar; and the editing
// commands of the menu for a text field of the window itself, when one has the focus.
GtkWidget* with_find_bar(WebKitWebView* view);
bool edit_focused_field(GtkWindow* window, StandardItem command);

// Printing (gtk_print.cpp): the page's own print requests get the last print's choices too.
void connect_print(WebKitWebView* view);

// Spell checking in the languages of the user's locale (gtk_spelling.cpp): which dictionaries are
// installed is asked on a worker from start-up on, and taken when the first page starts loading.
void start_listing_dictionaries();
void enable_spell_checking(WebKitWebContext* context);

}  // namespace orvane::shell::gtk
