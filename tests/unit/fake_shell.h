#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.h"

namespace orvane::testing {

// A web view that records what the program asks of it.
class FakeWebView : public shell::WebView {
 public:
  shell::Result<void> load(const shell::StartAddress& address) override;
  shell::Result<void> evaluate_script(std::string_view script) override;
  shell::Result<void> set_zoom(double factor) override;
  shell::Result<void> reload() override;
  std::string current_url() const override { return url; }
  shell::Result<shell::PhysicalPosition> position() const override;
  shell::Result<shell::PhysicalSize> size() const override;
  shell::Result<void> find_in_page() override;
  shell::Result<void> print() override;
  bool is_responsive() const override { return responsive; }

  std::vector<shell::StartAddress> loads;
  std::vector<std::string> scripts;
  // "reload", "find" and "print", in the order asked.
  std::vector<std::string> page_commands;
  std::vector<double> zooms;
  std::string url;
  bool fail = false;  // every operation fails
  bool responsive = true;
};

// A window with settable state; physical pixels throughout.
class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  shell::WebView* webview() override { return &view; }
  std::string title() const override { return spec.title; }

  shell::Result<shell::PhysicalSize> inner_size() const override;
  shell::Result<shell::PhysicalPosition> outer_position() const override;
  shell::Result<bool> is_maximized() const override;
  shell::Result<bool> is_minimized() const override;
  shell::Result<bool> is_visible() const override;
  shell::Result<bool> is_decorated() const override;
  shell::Result<bool> is_fullscreen() const override;
  shell::Result<std::vector<shell::Monitor>> available_monitors() const override;
  bool can_position() const override { return positionable; }
  shell::Result<bool> is_page_fullscreen() const override;
  shell::Result<shell::PhysicalPosition> inner_position() const override;
  shell::Result<shell::PhysicalSize> outer_size() const override;
  shell::Result<double> scale_factor() const override;
  shell::Result<bool> is_focused() const override;
  shell::Result<bool> is_resizable() const override;
  shell::Result<bool> is_always_on_top() const override;
  shell::Result<std::optional<shell::Monitor>> current_monitor() const override;
  shell::Result<std::optional<shell::Monitor>> primary_monitor() const override;
  shell::Result<shell::PhysicalPosition> cursor_position() const override;
  shell::Result<std::string> theme() const override;
  shell::Result<void> toggle_maximize() override;
  shell::Result<void> close() override;

  shell::Result<void> set_decorated(bool decorated) override;
  shell::Result<void> set_outer_position(shell::PhysicalPosition position) override;
  shell::Result<void> set_inner_size(shell::PhysicalSize size) override;
  shell::Result<void> maximize() override;
  shell::Result<void> set_fullscreen(bool fullscreen) override;
  shell::Result<void> show_and_focus() override;
  shell::Result<void> set_host_bar(std::optional<shell::HostBar> bar) override;

  FakeWebView view;
  shell::WindowSpec spec;
  shell::PhysicalSize size{1440, 900};
  shell::PhysicalPosition position{0, 0};
  bool maximized = false;
  bool minimized = false;
  bool visible = false;
  bool decorated = true;
  bool fullscreen = false;
  bool page_fullscreen = false;  // a page's full screen; `fullscreen` is the user's
  bool positionable = true;      // false: a desktop that keeps positions to itself
  bool focused = false;
  std::vector<shell::Monitor> monitors{{{0, 0}, {1920, 1080}}};
  // The bar above the page, as last set.
  std::optional<shell::HostBar> host_bar;
  // Names of the setters called, in order ("set_decorated", "set_outer_position", ...).
  std::vector<std::string> calls;
  // A query or setter whose name is here fails.
  std::vector<std::string> failing;

 private:
  bool fails(const char* name) const;
  std::string label_;
};

// The application, with its windows, opener and folders under the test's control.
class FakeApp : public shell::App {
 public:
  FakeApp();

  shell::Window* window(std::string_view label) override;
  shell::Result<shell::Window*> create_window(shell::WindowSpec spec) override;
  shell::Result<void> set_menu(std::vector<shell::MenuEntry> menu_bar) override;
  shell::Result<void> open_url(std::string_view url) override;
  shell::Result<void> forget_site_permissions() override {
    ++permission_resets;
    return {};
  }
  std::optional<std::filesystem::path> user_folder(shell::UserFolder folder) const override;
  const shell::AppConfig& config() const override { return config_; }
  const shell::CommandPermissions& permissions() const override { return permissions_; }
  std::vector<std::string> window_labels() const override;
  void show_message(shell::Window* parent, shell::MessageDialogSpec spec,
                    std::function<void(std::string)> done) override;
  void show_file_dialog(shell::Window* parent, shell::FileDialogSpec spec,
                        std::function<void(std::optional<std::vector<std::string>>)> done) override;
  shell::Result<void> reveal_item(const std::filesystem::path& path) override;
  void send_notification(const shell::Notification& notification) override {
    notifications.push_back(notification);
  }
  void exit(int status) override { exit_status = status; }
  void check_reachable(std::string_view host, std::uint16_t port, std::chrono::milliseconds timeout,
                       std::function<void(shell::App&, bool)> done) override;
  shell::Plugin* plugin(std::string_view name) override;
  // Tasks wait until the test runs them, whatever their delay.
  void run_later(std::chrono::milliseconds delay, std::function<void(shell::App&)> task) override {
    later.push_back({delay, std::move(task)});
  }
  void run_later_tasks();

  // A reachability check waits until the test answers it, as the event loop would deliver the
  // answer: after the event being handled.
  struct ReachabilityCheck {
    std::string host;
    std::uint16_t port = 0;
    std::chrono::milliseconds timeout{0};
    std::function<void(shell::App&, bool)> done;
  };
  void answer_reachability_checks(bool reachable);

  // Adds a window under the label; the fake owns it.
  FakeWindow& add_window(const std::string& label);
  void remove_window(const std::string& label);

  shell::ManagedState state_objects;
  std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> windows;
  std::vector<std::unique_ptr<shell::Plugin>> plugins;
  std::vector<std::string> opened_urls;
  int permission_resets = 0;
  std::vector<std::string> window_lookups;
  std::vector<shell::MenuEntry> menu_bar;
  std::map<shell::UserFolder, std::filesystem::path> folders;
  bool opener_fails = false;
  bool create_window_fails = false;
  std::optional<int> exit_status;
  // Message boxes shown, with the answer each one gives (default "Ok").
  std::vector<shell::MessageDialogSpec> messages;
  std::string message_answer = "Ok";
  std::vector<shell::FileDialogSpec> file_dialogs;
  std::optional<std::vector<std::string>> file_dialog_answer;
  std::vector<std::filesystem::path> revealed;
  std::vector<ReachabilityCheck> reachability_checks;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void(shell::App&)>>> later;
  std::vector<shell::Notification> notifications;
  shell::CommandPermissions permissions_;

 protected:
  shell::ManagedState& managed_state() override { return state_objects; }

 private:
  shell::AppConfig config_;
};

}  // namespace orvane::testing
