#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/managed_state.h"
#include "shell/menu.h"
#include "shell/permissions.h"
#include "shell/recovery.h"
#include "shell/window.h"

namespace orvane::shell {

class App;

using Json = nlohmann::json;

// How a page's command call ends: with a JSON result, or an error text for the page's promise.
using CommandReply = std::function<void(Result<Json>)>;

// The origin under which the shell serves the program's own pages.
inline constexpr std::string_view LOCAL_SCHEME = "orvane";
inline constexpr std::string_view LOCAL_ORIGIN = "orvane://localhost";

// An RGBA image: 4 bytes a pixel, rows top to bottom.
struct Image {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// A complete answer of the local-content origin.
struct LocalResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The build-time record the shell runs with.
struct AppConfig {
  PackageInfo package;
  std::string identifier;  // names the per-user data folders
  std::string copyright;
};

// Which commands pages may call, and what the facilities may act on.
struct CommandPermissions {
  GrantTable grants;
  GrantTable denials;
  ScopeTable scopes;
};

// Everything the application is built from besides its description: the configuration, the
// window icon, the handler of the local-content origin and the command permissions.
struct AppContext {
  AppConfig config;
  CommandPermissions permissions;
  std::optional<Image> window_icon;
  std::function<LocalResponse(std::string_view request_url)> local_handler;
  // The host whose https pages the windows show. Any other http or https address that a page
  // itself (not one of its frames) asks to load is stopped before a request leaves and goes to
  // the navigation hook instead.
  std::string service_host;
  // Origins ("https://host") whose pages may show desktop notifications; every other is refused.
  std::vector<std::string> notification_origins;
  // Hosts whose pages the page itself may load while the user signs in ("login.example.com", or
  // ".example.com" for a domain and its subdomains); the request then reaches the navigation
  // hook at its response instead of being stopped before it leaves.
  std::vector<std::string> sign_in_hosts;
  // Whether a Windows web view may sign in to Microsoft's listed sign-in pages with the Windows
  // account, as the build chose.
  bool windows_account_sign_in = false;
};

// The user's latest click or key press in a window's page, as the shell saw it arrive. Each has a
// serial number of its own, larger than the one before, so that a click can be spent once.
struct UserActivation {
  std::uint64_t serial = 0;
  std::chrono::steady_clock::time_point at{};
};

struct DownloadEvent {
  enum class Kind { requested, finished };
  Kind kind = Kind::requested;
  std::string url;
  // requested: the proposed destination, which the hook may replace;
  // finished: the final destination, empty when the download failed before one was chosen.
  std::string destination;
  bool succeeded = false;  // finished only
  // Who started it, as the shell saw when it began: the request's Referer ("" when it had
  // none), the address of the document the window's page showed, and the user's latest click or
  // key press in the window then.
  std::string referrer;
  std::string page;
  std::optional<UserActivation> activation;
  // The site it came from when that is not the service, for its notice; set by the program.
  std::string site;
  // finished: the download was refused before it began, and nothing was saved.
  bool refused = false;
};

// Who asked for a navigation or a new window: the page itself, one of the frames inside it, or
// someone the shell cannot name yet.
enum class Requester { page, frame, unknown };

// How the engine says a navigation came about. A server's redirect counts as a redirect whatever
// started the navigation it redirects.
enum class NavigationCause { other, link, form, redirect };

struct NavigationRequest {
  std::string url;
  // Whose document moves (navigation) or who asked for the window (new window).
  Requester from = Requester::unknown;
  // The engine's flag: the user clicked or typed in the document that asked.
  bool user_gesture = false;
  // The address of the document the page shows now, as committed; empty before the first.
  std::string current_document;
  // Whose script or click started it, by the document it came from: a frame may move the page's
  // own document.
  Requester started_by = Requester::unknown;
  // The latest user activation in the window when the navigation was asked for, if any.
  std::optional<UserActivation> activation;
  NavigationCause cause = NavigationCause::other;
  // The address that the program itself (not a page) started the load with, when this is the
  // page's own document in that load or a redirect of it; empty otherwise.
  std::string program_load;
};

// What the navigation hook makes of a navigation. `decide_later` asks the shell to call again
// once it knows the requester: for some addresses a frame loads in place what the page itself
// must not.
enum class NavigationVerdict { proceed, stop, decide_later };

struct WindowSpec {
  std::string label;
  // None: the window opens on an empty page while its engine starts, and waits for
  // WebView::load to be given the address.
  std::optional<StartAddress> start;
  std::string title;
  double inner_width = 0;  // logical pixels
  double inner_height = 0;
  double min_width = 0;
  double min_height = 0;
  std::string user_agent;
  // Decides a navigation of the web view, of the page itself or of a frame inside it.
  std::function<NavigationVerdict(App&, const NavigationRequest&)> on_navigation;
  // Answers whether a new window may be created for the request's address.
  std::function<bool(App&, const NavigationRequest&)> on_new_window;
  // Asked first for a new-window request: the WindowSpec of a child window that the engine then
  // opens the request in, or nothing to leave the request to on_new_window.
  std::function<std::optional<WindowSpec>(App&, const NavigationRequest&)> on_popup;
  // The label of the window whose page opened this one. Such a child window belongs to that
  // page: it shares its session and `window.opener`, stays above its opener, closes when its
  // page asks, carries no menu, and the facilities keep no place or size for it. Only on_popup
  // can make one, while the engine waits for it.
  std::string opener;
  // Answers whether the download may proceed; may replace the destination.
  std::function<bool(App&, DownloadEvent&)> on_download;
  // The page that the window shows instead of one it cannot show, or nothing to leave the
  // failure to the web view.
  std::function<std::optional<std::string>(const PageFailure&)> on_page_failure;
  // The address that a built-in page at `url` stands in for until it can be reached, if any; the
  // window then goes there by itself once it can.
  std::function<std::optional<std::string>(std::string_view url)> stands_in_for;
  // The user zoomed by Ctrl + wheel or a pinch, by this many of the zoom's steps (positive: in).
  std::function<void(App&, int steps)> on_zoom_steps;
};

// Whether a page opened the window (a child window of its opener). The application's main
// window is the one no page opened, whatever its label's place in the order of labels.
inline bool opened_by_page(const WindowSpec& spec) {
  return !spec.opener.empty();
}

// A plug-in facility: it runs at the moments of the application's life it cares about.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual void on_app_start(App&) {}
  virtual void on_window_created(App&, Window&) {}
  virtual void on_window_event(App&, Window&, const WindowEvent&) {}
  // The address of the page a window shows, whenever it changes: a new document, or the page's
  // own move within its document.
  virtual void on_page_address(App&, Window&, std::string_view) {}
  virtual void on_app_exit(App&) {}
  // The system ends the process (a signal: a logout, a shutdown, a terminal's Ctrl+C) without
  // a quit: what a next start needs is saved now, as the process goes without its exit.
  virtual void on_app_interrupted(App&) {}

  // Runs the facility's command `command` (the part after "|") for a page of `caller`. Answers
  // false when the facility has no such command; otherwise `reply` is called exactly once, now or
  // later (a dialog waits for the user).
  virtual bool invoke(App&, Window& caller, std::string_view command, const Json& args,
                      CommandReply& reply) {
    (void)caller, (void)command, (void)args, (void)reply;
    return false;
  }

  // Script added at document start to the program's own pages, in the page's world; it reaches
  // the facility's commands through window.orvaneBridge.invoke. Empty: none.
  virtual std::string page_script() const { return {}; }
};

struct MessageDialogSpec {
  std::string title;
  std::string message;
  // Who is asking, when it is neither the program nor the page itself: the host of another
  // site, so that its text cannot pass for the program's.
  std::string asker;
  std::string kind = "info";   // info, warning, error
  std::string buttons = "Ok";  // Ok, OkCancel, YesNo, YesNoCancel
};

struct FileDialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogSpec {
  bool save = false;
  bool directory = false;
  bool multiple = false;
  std::string title;
  std::string default_path;
  std::vector<FileDialogFilter> filters;
};

enum class UserFolder { downloads, roaming_data, local_data };

// A desktop notification from the program itself. What its buttons do is a file command of the
// shell, not a callback, so that nothing else on the desktop can make it act on another file.
struct Notification {
  struct Button {
    enum class Action { open_file, reveal_file };
    std::string label;
    Action action = Action::open_file;
    std::string path;
    bool operator==(const Button&) const = default;
  };
  std::string id;  // a later notification with the same id replaces it
  std::string title;
  std::string body;
  std::vector<Button> buttons;
  bool operator==(const Notification&) const = default;
};

// The running application. Handlers receive it and look windows up by label every time.
class App {
 public:
  virtual ~App() = default;

  // Null when no window has that label.
  virtual Window* window(std::string_view label) = 0;
  virtual Result<Window*> create_window(WindowSpec spec) = 0;
  virtual Result<void> set_menu(std::vector<MenuEntry> menu_bar) = 0;
  // Hands a URL to the user's default application for it. The caller decides what a failure means.
  virtual Result<void> open_url(std::string_view url) = 0;
  virtual std::optional<std::filesystem::path> user_folder(UserFolder folder) const = 0;
  virtual const AppConfig& config() const = 0;
  virtual const CommandPermissions& permissions() const = 0;
  // Labels of the open windows.
  virtual std::vector<std::string> window_labels() const = 0;

  // A native message box owned by `parent`; `done` receives the button chosen ("Ok", "Cancel",
  // "Yes", "No"). The event loop keeps running meanwhile.
  virtual void show_message(Window* parent, MessageDialogSpec spec,
                            std::function<void(std::string)> done) = 0;
  // A native file chooser; `done` receives the chosen paths, or nothing when cancelled.
  virtual void show_file_dialog(
      Window* parent, FileDialogSpec spec,
      std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  // Shows the item in the file manager.
  virtual Result<void> reveal_item(const std::filesystem::path& path) = 0;
  // Forgets the user's answers to what the service's page asked to use (the microphone, the
  // camera, the clipboard), so that it is asked again. A backend that keeps none has nothing to
  // forget.
  virtual Result<void> forget_site_permissions() { return {}; }
  // Through the desktop's notification service; where there is none, nothing happens.
  virtual void send_notification(const Notification& notification) = 0;
  // Ends the event loop; the process then exits with the status.
  virtual void exit(int status) = 0;

  // Whether `host` answers on `port`, asked the way the web view reaches it: through the proxy
  // that the system's settings name for https://host when there is one, else directly, racing
  // every address the name resolves to. Answers within `timeout` overall; every failure is false.
  // `done` runs on the main thread, from the event loop, never before the event being handled
  // now is done.
  virtual void check_reachable(std::string_view host, std::uint16_t port,
                               std::chrono::milliseconds timeout,
                               std::function<void(App&, bool)> done) = 0;
  // Runs `task` on the main thread, from the event loop, once `delay` has passed; a task still
  // waiting when the loop ends never runs.
  virtual void run_later(std::chrono::milliseconds delay, std::function<void(App&)> task) = 0;

  // The registrable domain of `host` (the public suffix and the one label before it, as the
  // Public Suffix List has it), or nothing when the host has none (an address, a public suffix
  // itself) or the backend knows no list.
  virtual std::optional<std::string> registrable_domain(std::string_view host) const {
    (void)host;
    return std::nullopt;
  }

  template <class T>
  T* state() {
    return managed_state().get<T>();
  }
  virtual Plugin* plugin(std::string_view name) = 0;

 protected:
  virtual ManagedState& managed_state() = 0;
};

// The application before it runs: what `run` assembles.
struct AppDescription {
  std::vector<std::unique_ptr<Plugin>> plugins;  // in registration order
  ManagedState state;
  std::function<Result<void>(App&)> setup;
  std::function<void(App&, const std::string& menu_id)> menu_listener;
  // Receives the addresses that other programs hand to the application: those this process was
  // started with, right after setup and before any other event, and those that later launches
  // and the desktop's "open" requests hand to it while it runs. Nothing here is checked yet.
  // Without it, such a request only brings the main window to the front.
  std::function<void(App&, const std::vector<std::string>& addresses)> open;
};

// Builds the application and runs its event loop on the calling thread. Answers the process
// exit status when the loop has ended, or the error that kept the application from running.
// When the application already runs in another process, `addresses` go to that one's `open`
// (none: its window comes to the front) and this process answers 0 at once.
Result<int> run_app(AppDescription description, AppContext context,
                    std::vector<std::string> addresses = {});

// Decodes a PNG image to RGBA.
Result<Image> decode_png(const std::uint8_t* data, std::size_t size);

}  // namespace orvane::shell
