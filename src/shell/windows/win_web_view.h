#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/page_dialogs.h"
#include "shell/recovery.h"
#include "shell/site_permissions.h"
#include "shell/windows/win_recovery.h"
#include "shell/windows/win_webview2.h"

namespace orvane::shell::windows {

class WinShellApp;
class WinShellWindow;

// The web view of one window. The engine comes up after the window (or never, where its runtime
// is missing): until then the address to load and the zoom are kept and applied when it does,
// and every other operation answers that there is no page yet. Every event of the engine is
// connected in attach(), one handler each, which passes it to the program's hooks.
class WinShellWebView final : public WebView {
 public:
  WinShellWebView(WinShellApp& app, WinShellWindow& window);
  ~WinShellWebView() override;
  WinShellWebView(const WinShellWebView&) = delete;
  WinShellWebView& operator=(const WinShellWebView&) = delete;

  Result<void> load(const StartAddress& address) override;
  Result<void> evaluate_script(std::string_view script) override;
  Result<void> set_zoom(double factor) override;
  Result<void> reload() override;
  std::string current_url() const override { return committed_url_; }
  Result<PhysicalPosition> position() const override;
  Result<PhysicalSize> size() const override;
  Result<void> find_in_page() override;
  Result<void> print() override;

  // Creates the engine's controller in the window, then attach()es it.
  void create(ICoreWebView2Environment* environment);
  void fit(const RECT& client);
  // Into the page: where it was (programmatic), or from its first or last element (Tab and
  // Shift+Tab from outside the page).
  void focus(COREWEBVIEW2_MOVE_FOCUS_REASON reason = COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  // The window moved: the engine's drop-downs and input-method windows follow it.
  void parent_moved();
  // Whether the page counts as shown: a minimised window's page is not.
  void set_visible(bool visible);
  // From the window's close: whether it may go now. If not, the page is being asked first (its
  // beforeunload), and the window is closed again once it agrees or fails to answer in time.
  bool may_close();
  // A sign-in popup's view: once its engine is up, `ready` gets it, to hand to the page that
  // opened the window; the view then loads nothing of its own.
  void serve_opener(std::function<void(ICoreWebView2*)> ready) { serve_opener_ = std::move(ready); }
  // The engine's controller goes with the window.
  void close();
  // The engine's browser process ended and took this view with it: the view lets the old one go
  // and waits for a new environment, with the page it showed to load again.
  void engine_lost();

 private:
  // The events of the engine this view listens to, each with its token, so that every handler
  // is taken back when the view lets its engine go.
  enum class Event {
    navigation_starting,
    frame_navigation_starting,
    new_window_requested,
    source_changed,
    web_message_received,
    web_resource_requested,
    download_starting,
    accelerator_key_pressed,
    process_failed,
    navigation_completed,
    script_dialog_opening,
    permission_requested,
    server_certificate_error,
    window_close_requested,
    basic_authentication_requested,
    web_resource_response_received,
  };
  enum class Closing { no, asking, agreed };
  struct Registration {
    Event event;
    EventRegistrationToken token;
  };
  struct RunningDownload {
    ComPtr<ICoreWebView2DownloadOperation> operation;
    EventRegistrationToken token;
  };

  void attach(ComPtr<ICoreWebView2Controller> controller);
  // Takes every handler back and closes the controller; the view itself stays.
  void release_engine();
  void download_finished(ICoreWebView2DownloadOperation* operation);
  // Whether the engine took the navigation (without an engine yet, it waits for one).
  bool navigate(std::string url);
  // The splash has been shown, or cannot be: the page that waited for it goes out.
  void splash_done();
  HRESULT navigation_starting(ICoreWebView2NavigationStartingEventArgs* args, Requester from);
  std::optional<UserActivation> activation_for(bool user_initiated);
  HRESULT new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT source_changed();
  HRESULT web_message_received(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT download_starting(ICoreWebView2DownloadStartingEventArgs* args);
  HRESULT accelerator_key_pressed(ICoreWebView2AcceleratorKeyPressedEventArgs* args);
  HRESULT process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  HRESULT navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args);
  HRESULT web_resource_response_received(ICoreWebView2WebResourceResponseReceivedEventArgs* args);
  HRESULT script_dialog_opening(ICoreWebView2ScriptDialogOpeningEventArgs* args);
  HRESULT permission_requested(ICoreWebView2PermissionRequestedEventArgs* args);
  HRESULT server_certificate_error(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args);
  HRESULT window_close_requested();
  HRESULT basic_authentication_requested(ICoreWebView2BasicAuthenticationRequestedEventArgs* args);
  // The context menu (win_context_menu.cpp) and the focus leaving the page (win_view_focus.cpp),
  // each with its own registration, taken back in release_engine().
  void attach_context_menu();
  void release_context_menu();
  HRESULT context_menu_requested(ICoreWebView2ContextMenuRequestedEventArgs* args);
  ComPtr<ICoreWebView2ContextMenuItem> make_browser_item(const std::string& link);
  void forget_browser_item();
  void attach_focus();
  void release_focus();
  HRESULT move_focus_requested(ICoreWebView2MoveFocusRequestedEventArgs* args);
  // Whether the runtime has a find of its own to open (ICoreWebView2Find).
  bool can_find() const;
  void ask_page();
  void page_agrees();
  // The user answered the page's question before it goes.
  void leave_answered(bool leave);
  void start_grace();
  void set_guards_work(bool guarded);
  // The engine says the page's process does not answer: the user may wait for it or reload it.
  void page_unresponsive();
  void not_responding_answered(bool reload);
  // Ends the process of the page shown, which no navigation can get past while it hangs, and
  // loads its address again once the engine reports it gone.
  void end_page_process();
  // Shows the program's page for a page it could not show, if it has one.
  // `retry_after`: the wait the service asked for before the page is tried again.
  bool show_stand_in(PageTrouble trouble, const std::string& url,
                     std::optional<std::chrono::seconds> retry_after = std::nullopt);

  WinShellApp& app_;
  WinShellWindow& window_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  // The handlers hold this cell, never the view itself: once the view has let its engine go, or
  // is gone, a late call finds it empty and does nothing.
  std::shared_ptr<WinShellWebView*> alive_;
  std::vector<Registration> registrations_;
  std::vector<RunningDownload> downloads_;
  // What waits for the engine.
  std::optional<std::string> pending_address_;
  // The first engine shows the splash before anything else; the window's first page waits for
  // it (the last address asked for winning) and goes out once the splash has loaded. It is kept
  // until a page has replaced the splash, for a new engine to load should the old one end
  // first. A later engine, and every later load, goes straight to its page.
  enum class Splash { due, showing, over };
  Splash splash_ = Splash::due;
  std::optional<std::string> first_page_;
  std::optional<std::uint64_t> splash_navigation_;
  std::optional<double> pending_zoom_;
  // The address of the document shown, as committed.
  std::string committed_url_;
  // An address the shell itself is loading, which may be one of the program's own pages.
  std::string shell_load_;
  // The page's own navigations under way, by the engine's id, with their addresses.
  std::map<std::uint64_t, std::string> navigations_;
  // The navigations that speak for the program, with the address it asked for, and those of
  // them that the navigation rules stopped on their way.
  std::map<std::uint64_t, std::string> program_chains_;
  std::set<std::uint64_t> turned_away_;
  // The program's page for a failed one is on its way (NavigateToString, which has no address
  // of its own).
  bool stand_in_load_ = false;
  // The navigation that brings the program's page for a failed one, once it has started.
  std::optional<std::uint64_t> stand_in_navigation_;
  // The page's navigations whose document the service answered with a failure and nothing of
  // its own to read, by the engine's id: the status, and the wait the service asked for. The
  // navigation's end decides, once the engine has said which status the document had.
  struct BareFailure {
    int status = 0;
    std::optional<std::chrono::seconds> retry_after;
  };
  std::map<std::uint64_t, BareFailure> bare_failures_;
  // Takes a stand-in page back to the address it stands in for, by itself.
  StandInRetry retry_;
  bool closed_ = false;
  // Where a close of the window stands with the page; the navigation that runs its beforeunload;
  // which wait for its answer is the current one (an older wait's end is ignored).
  Closing closing_ = Closing::no;
  std::optional<std::uint64_t> close_navigation_;
  unsigned grace_round_ = 0;
  bool guards_work_ = false;
  std::function<void(ICoreWebView2*)> serve_opener_;
  // The address of the last HTTP sign-in asked for: asked again, the answer was refused.
  std::string last_sign_in_;
  // Addresses whose certificate the engine could not verify, refused: their navigation's end
  // shows the program's certificate page, whatever status it reports.
  std::set<std::string> certificate_refused_;
  std::shared_ptr<PageDialogGuard> page_dialogs_ = std::make_shared<PageDialogGuard>();
  // A controller has been asked for and not yet given.
  bool creating_ = false;
  std::uint64_t next_activation_ = 1;
  std::optional<EventRegistrationToken> context_menu_token_;
  std::optional<EventRegistrationToken> move_focus_token_;
  // The program's "Open Link in Browser" of the last menu, and its handler's registration.
  ComPtr<ICoreWebView2ContextMenuItem> browser_item_;
  EventRegistrationToken browser_item_token_{};
  // When the window last reloaded its page by itself after the page's process ended.
  std::optional<std::chrono::steady_clock::time_point> last_automatic_reload_;
  // The question for a page that does not answer is on screen; when the user last chose to wait.
  bool asking_not_responding_ = false;
  std::optional<std::chrono::steady_clock::time_point> waited_at_;
  // The address to load when the page's process, ended by the program, is reported gone.
  std::optional<std::string> load_after_end_;
};

}  // namespace orvane::shell::windows
