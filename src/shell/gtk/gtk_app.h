#pragma once

// The GTK 3 + WebKitGTK backend of the shell. Only files in this folder (and the tests of the
// backend) include its headers.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/gtk/gtk_bridge.h"
#include "shell/gtk/gtk_window.h"

namespace orvane::shell::gtk {

class GtkShellWebContext;

// The application: its life as a GApplication, its windows by label, the facilities, the menu
// and the exit.
class GtkShellApp final : public App {
 public:
  GtkShellApp(AppDescription description, AppContext context);
  ~GtkShellApp() override;

  // `addresses`: those this process was started with (see run_app).
  int run(std::vector<std::string> addresses = {});

  Window* window(std::string_view label) override;
  Result<Window*> create_window(WindowSpec spec) override;
  // A child window for a page's new-window request, as the engine's "create" signal wants it:
  // the new engine's web view, which the engine then loads, or null when there can be none.
  GtkWidget* open_child_window(WindowSpec spec, WebKitWebView* opener_view);
  Result<void> set_menu(std::vector<MenuEntry> menu_bar) override;
  Result<void> open_url(std::string_view url) override;
  std::optional<std::string> registrable_domain(std::string_view host) const override;
  Result<void> forget_site_permissions() override;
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
  void run_later(std::chrono::milliseconds delay, std::function<void(App&)> task) override;
  void check_reachable(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout,
                       std::function<void(App&, bool)> done) override;
  Plugin* plugin(std::string_view name) override;

  // Called by windows.
  void window_event(GtkShellWindow& window, const WindowEvent& event);
  // The system ends the process: each window's state is taken as at a close, and the facilities
  // save what they keep for the next start (gtk_signals.cpp ends the process after).
  void interrupted();
  void window_destroyed(GtkShellWindow& window);
  void page_address(GtkShellWindow& window, std::string_view url);
  // A page other than the splash has finished loading, and the user's click or key in a page:
  // what the first page did not need starts then.
  void page_loaded();
  void user_input();
  // Called by the menu.
  void menu_event(const std::string& id);
  void standard_item(StandardItem kind);
  // The window whose web view, or whose web view's user content, this is, if any.
  GtkShellWindow* window_for_view(WebKitWebView* view);
  GtkShellWindow* window_for_content(WebKitUserContentManager* content);
  GApplication* application() const { return G_APPLICATION(application_); }
  // What proves that a dialog's text came through the web process's wrappers, this run only.
  const std::string& dialog_secret() const { return dialog_secret_; }
  const std::string& service_host() const { return context_.service_host; }

 protected:
  ManagedState& managed_state() override { return description_.state; }

 private:
  static void on_activate(GApplication*, gpointer self);
  // Every event of the display, before GTK's own handling: a window's close must reach it also
  // while a dialog holds the window, which GTK would drop.
  static void on_display_event(GdkEvent* event, gpointer self);
  static void on_open(GApplication*, GFile** files, gint count, const gchar* hint, gpointer self);
  void set_up();
  void open(const std::vector<std::string>& addresses);
  static void on_query_end(GtkApplication*, gpointer self);
  GtkShellWindow* main_window();
  // A new window around `view`, whose floating reference it takes, listed under its label.
  GtkShellWindow& add_window(WindowSpec spec, WebKitWebView* view);
  void apply_menu(GtkShellWindow& window);

  AppDescription description_;
  AppContext context_;
  std::vector<std::unique_ptr<Plugin>> core_plugins_;
  PageBridge bridge_;
  std::string dialog_secret_;
  GtkApplication* application_ = nullptr;
  std::unique_ptr<GtkShellWebContext> web_context_;
  std::map<std::string, std::unique_ptr<GtkShellWindow>, std::less<>> windows_;
  std::vector<MenuEntry> menu_;
  bool has_menu_ = false;
  bool set_up_ = false;
  std::vector<std::string> start_addresses_;
  int exit_status_ = 0;
};

}  // namespace orvane::shell::gtk
