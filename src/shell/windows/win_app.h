#pragma once

// The Win32 + WebView2 backend of the shell. Only files in this folder include its headers
// (and windows.h, besides src/platform/windows).

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/permission_answers_file.h"
#include "shell/windows/win_notify.h"
#include "shell/windows/win_webview2.h"
#include "shell/windows/win_window.h"

namespace orvane::shell::windows {

// The application: the single instance, its windows by label, the facilities, the menu, the
// message loop and the exit.
class WinShellApp final : public App {
 public:
  WinShellApp(AppDescription description, AppContext context);
  ~WinShellApp() override;

  // `addresses`: those this process was started with (see run_app).
  int run(std::vector<std::string> addresses);

  Window* window(std::string_view label) override;
  Result<Window*> create_window(WindowSpec spec) override;
  Result<void> set_menu(std::vector<MenuEntry> menu_bar) override;
  Result<void> open_url(std::string_view url) override;
  std::optional<std::string> registrable_domain(std::string_view host) const override;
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
  Result<void> forget_site_permissions() override;

  // Runs `task` on the main thread once the event being handled now is done. Handlers of the
  // engine's events must not run a loop of their own (a message box), so they hand it here.
  void post(std::function<void()> task);

  // Called by windows.
  void window_event(WinShellWindow& window, const WindowEvent& event);
  void window_destroyed(WinShellWindow& window);
  void page_address(WinShellWindow& window, std::string_view url);
  void menu_command(UINT id);
  // Called by web views: the engine is ready for `window`, or can never be.
  void web_view_needed(WinShellWindow& window);
  // The engine cannot start, or a controller could not be made: the user is told why and the
  // program ends, writing nothing.
  void web_view_unavailable(const EngineFailure& failure);
  // The engine's browser process ended, taking every view with it: a new environment is made
  // and each window's view comes back on it.
  void engine_lost();

  // The user's answers to the service's permission questions, kept from one run to the next
  // (win_permissions.cpp), and a new answer to them.
  const PermissionAnswers& permission_answers();
  void remember_permission_answer(const std::vector<PermissionKind>& kinds, bool allow);

  const AppContext& context() const { return context_; }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return description_.plugins; }
  // The per-run key that the program's pages present with every command call.
  const std::string& bridge_key() const { return bridge_key_; }
  WinShellWindow* main_window();
  // While the setup runs, windows are put together (restored, given the menu bar) but shown
  // only once it is done, so that each appears once, complete, where it belongs.
  bool holds_windows_back() const { return setting_up_; }

 protected:
  ManagedState& managed_state() override { return description_.state; }

 private:
  static LRESULT CALLBACK instance_procedure(HWND, UINT, WPARAM, LPARAM);
  LRESULT instance_message(UINT message, WPARAM, LPARAM);
  // The running instance has the window that other launches hand their addresses to.
  bool make_instance_window();
  void set_up(std::vector<std::string> addresses);
  void open(const std::vector<std::string>& addresses);
  void raise_main_window();
  void start_environment();
  bool windows_account_sign_in() const;
  void environment_ready(ComPtr<ICoreWebView2Environment> environment);
  // Start-up failed: the user is told, and the program ends without its exit work.
  void fail_start_up(const std::string& reason);
  int loop();

  AppDescription description_;
  AppContext context_;
  std::vector<std::unique_ptr<Plugin>> core_plugins_;
  std::string bridge_key_;
  HWND instance_window_ = nullptr;
  std::map<std::string, std::unique_ptr<WinShellWindow>, std::less<>> windows_;
  std::vector<MenuEntry> menu_;
  bool has_menu_ = false;
  std::map<UINT_PTR, std::function<void(App&)>> timers_;
  UINT_PTR next_timer_ = 1;
  std::map<std::uint64_t, std::function<void(App&, bool)>> checks_;
  std::uint64_t next_check_ = 1;
  enum class Engine { not_started, starting, ready, unavailable } engine_ = Engine::not_started;
  ComPtr<ICoreWebView2Environment> environment_;
  bool setting_up_ = false;
  std::unique_ptr<TrayNotices> notices_;
  // Read from the state folder when first needed.
  std::optional<StoredPermissionAnswers> permission_answers_;
  // Set when the run ends without its exit work: nothing is saved.
  bool ends_without_saving_ = false;
};

}  // namespace orvane::shell::windows
