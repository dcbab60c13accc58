#include "shell/windows/win_web_view.h"

#include <shlwapi.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <utility>

#include "platform/windows/text.h"
#include "shell/bad_days.h"
#include "shell/bridge.h"
#include "shell/bridge_message.h"
#include "shell/leave_question.h"
#include "shell/recovery.h"
#include "shell/sign_in_box.h"
#include "shell/url.h"
#include "shell/web_content.h"
#include "shell/windows/win_app.h"
#include "shell/windows/win_dialogs.h"
#include "shell/windows/win_window.h"

namespace orvane::shell::windows {

namespace {

// The bridge's two halves in one script. The engine has no script world apart from the page's,
// so the relay runs beside the page script, and both run only in the top frame of the program's
// own pages: a hosted page, or a frame inside any page, gets no bridge and no key. The engine's
// message channel itself is open to every page; the native side answers only the top frame of
// the program's own pages, and only with the key.
constexpr std::string_view RELAY_SCRIPT = R"JS(
  const KEY = '@KEY@';
  const CALL = 'orvane-call-@CHANNEL@', REPLY = 'orvane-reply-@CHANNEL@';
  const webview = window.chrome.webview;
  const post = webview.postMessage.bind(webview);
  const stringify = JSON.stringify, parse = JSON.parse;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent, doc = document;
  const send = (reply) => dispatch.call(doc, new Custom(REPLY, { detail: stringify(reply) }));
  webview.addEventListener('message', (event) => {
    const reply = event.data;
    if (reply && typeof reply.id === 'number') send(reply);
  });
  listen.call(doc, CALL, (event) => {
    let call;
    try { call = parse(event.detail); } catch (_) { return; }
    let message;
    try {
      message = stringify({ cmd: call.cmd, args: call.args, key: KEY });
    } catch (_) {
      send({ id: call.id, ok: false, error: 'arguments are not JSON' });
      return;
    }
    post(stringify({ id: call.id, message }));
  });
)JS";

// Builds the script that runs at the start of each document. The relay and the page script get the
// same random channel, which names the events they exchange. The outer function keeps everything
// out of the page's globals, and the inner braces keep the relay's KEY out of reach of the page
// script that follows it.
std::string bridge_script(const WinShellApp& app) {
  const std::string channel = random_key().substr(0, 24);
  // Both placeholders must be filled: the native side checks each call against this same
  // bridge_key(), and a relay with another channel name would never hear the page script.
  const std::string relay =
      substitute(substitute(RELAY_SCRIPT, "@CHANNEL@", channel), "@KEY@", app.bridge_key());
  return "(() => {\n'use strict';\n"
         "if (window.top !== window || location.protocol !== '" +
         std::string(LOCAL_SCHEME) +
         ":' || location.host !== 'localhost' || !window.chrome || !window.chrome.webview) "
         "return;\n{\n" +
         relay + "\n}\n" + bridge_page_script(channel, facility_scripts(app.plugins())) +
         "\n})();\n";
}

Error no_page() {
  return Error{"the window has no page yet"};
}

}  // namespace

WinShellWebView::WinShellWebView(WinShellApp& app, WinShellWindow& window)
    : app_(app), window_(window), retry_(app, [this](const std::string& url) { navigate(url); }) {}

WinShellWebView::~WinShellWebView() {
  close();
}

void WinShellWebView::close() {
  if (closed_) return;
  closed_ = true;
  release_engine();
  environment_.Reset();
}

void WinShellWebView::release_engine() {
  // Handlers first, while the view still answers for them; then nothing of the engine can call
  // back into this object, even if it keeps a handler a while longer.
  if (alive_) *alive_ = nullptr;
  alive_.reset();
  retry_.stop();
  stand_in_navigation_.reset();
  // A new engine numbers its navigations afresh.
  navigations_.clear();
  bare_failures_.clear();
  program_chains_.clear();
  turned_away_.clear();
  for (RunningDownload& download : downloads_)
    download.operation->remove_StateChanged(download.token);
  downloads_.clear();
  release_context_menu();
  release_focus();
  auto view4 = query<ICoreWebView2_4>(view_, IID_ICoreWebView2_4);
  auto view14 = query<ICoreWebView2_14>(view_, IID_ICoreWebView2_14);
  auto view10 = query<ICoreWebView2_10>(view_, IID_ICoreWebView2_10);
  auto view2 = query<ICoreWebView2_2>(view_, IID_ICoreWebView2_2);
  for (const Registration& r : registrations_) {
    switch (r.event) {
      case Event::navigation_starting:
        if (view_) view_->remove_NavigationStarting(r.token);
        break;
      case Event::frame_navigation_starting:
        if (view_) view_->remove_FrameNavigationStarting(r.token);
        break;
      case Event::new_window_requested:
        if (view_) view_->remove_NewWindowRequested(r.token);
        break;
      case Event::source_changed:
        if (view_) view_->remove_SourceChanged(r.token);
        break;
      case Event::web_message_received:
        if (view_) view_->remove_WebMessageReceived(r.token);
        break;
      case Event::web_resource_requested:
        if (view_) view_->remove_WebResourceRequested(r.token);
        break;
      case Event::download_starting:
        if (view4) view4->remove_DownloadStarting(r.token);
        break;
      case Event::accelerator_key_pressed:
        if (controller_) controller_->remove_AcceleratorKeyPressed(r.token);
        break;
      case Event::process_failed:
        if (view_) view_->remove_ProcessFailed(r.token);
        break;
      case Event::navigation_completed:
        if (view_) view_->remove_NavigationCompleted(r.token);
        break;
      case Event::script_dialog_opening:
        if (view_) view_->remove_ScriptDialogOpening(r.token);
        break;
      case Event::permission_requested:
        if (view_) view_->remove_PermissionRequested(r.token);
        break;
      case Event::server_certificate_error:
        if (view14) view14->remove_ServerCertificateErrorDetected(r.token);
        break;
      case Event::window_close_requested:
        if (view_) view_->remove_WindowCloseRequested(r.token);
        break;
      case Event::basic_authentication_requested:
        if (view10) view10->remove_BasicAuthenticationRequested(r.token);
        break;
      case Event::web_resource_response_received:
        if (view2) view2->remove_WebResourceResponseReceived(r.token);
        break;
    }
  }
  registrations_.clear();
  if (controller_) controller_->Close();
  view_.Reset();
  controller_.Reset();
}

void WinShellWebView::engine_lost() {
  if (closed_) return;
  // The page shown, or the one on its way, comes back on the new engine: for a stand-in, which
  // has no address of its own, the page it stands in for, which shows it again if it still
  // fails. The splash does not come back, only the first page that was to replace it.
  if (!pending_address_) pending_address_ = std::exchange(first_page_, std::nullopt);
  if (!pending_address_) pending_address_ = retry_.stand_in_shown_for();
  if (!pending_address_ && !committed_url_.empty() && committed_url_ != splash_page_address())
    pending_address_ = committed_url_;
  first_page_.reset();
  splash_navigation_.reset();
  splash_ = Splash::over;
  if (!pending_zoom_ && controller_) {
    double zoom = 1.0;
    if (SUCCEEDED(controller_->get_ZoomFactor(&zoom))) pending_zoom_ = zoom;
  }
  release_engine();
  environment_.Reset();
  // A request of the old engine still under way is answered by nobody, or dropped on arrival.
  creating_ = false;
  committed_url_.clear();
  shell_load_.clear();
}

void WinShellWebView::create(ICoreWebView2Environment* environment) {
  // One controller a view: the application may offer the environment again while the first
  // request is still under way.
  if (closed_ || !window_.hwnd() || controller_ || creating_) return;
  creating_ = true;
  environment_ = environment;
  using Completed = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                            ICoreWebView2Controller*>;
  // The window may be gone by the time the engine answers; the application then no longer
  // has it, and the answer is dropped.
  WinShellApp* app = &app_;
  const std::string label = window_.label();
  ComPtr<ICoreWebView2Environment> asked = environment;
  const HRESULT started = environment->CreateCoreWebView2Controller(
      window_.hwnd(),
      Completed::make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                      [app, label, asked](HRESULT result, ICoreWebView2Controller* made) {
                        auto* window = static_cast<WinShellWindow*>(app->window(label));
                        if (!window || window->view().environment_ != asked) {
                          if (made) made->Close();
                          return S_OK;
                        }
                        if (FAILED(result) || !made) {
                          // A window without a page is of no use: the user is told why.
                          const EngineFailure failure =
                              engine_failure(FAILED(result) ? result : E_POINTER);
                          app->post([app, failure] { app->web_view_unavailable(failure); });
                          return S_OK;
                        }
                        window->view().attach(made);
                        return S_OK;
                      })
          .Get());
  if (FAILED(started)) {
    const EngineFailure failure = engine_failure(started);
    app_.post([app, failure] { app->web_view_unavailable(failure); });
  }
}

void WinShellWebView::attach(ComPtr<ICoreWebView2Controller> controller) {
  creating_ = false;
  if (closed_ || controller_) {
    controller->Close();
    return;
  }
  controller_ = std::move(controller);
  if (FAILED(controller_->get_CoreWebView2(&view_)) || !view_) return;

  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(&settings))) {
    settings->put_AreDevToolsEnabled(FALSE);
    settings->put_IsStatusBarEnabled(FALSE);
    // The page's dialogs, and its question before it goes, are the program's own (below); for
    // a page that fails the program has pages of its own too.
    settings->put_AreDefaultScriptDialogsEnabled(FALSE);
    settings->put_IsBuiltInErrorPageEnabled(FALSE);
    if (auto settings2 = query<ICoreWebView2Settings2>(settings, IID_ICoreWebView2Settings2))
      settings2->put_UserAgent(platform::utf16_or_empty(window_.spec().user_agent).c_str());
  }

  using NavigationStarting = Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                     ICoreWebView2NavigationStartingEventArgs*>;
  using NewWindow = Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2NewWindowRequestedEventArgs*>;
  using SourceChanged = Handler<ICoreWebView2SourceChangedEventHandler, ICoreWebView2*,
                                ICoreWebView2SourceChangedEventArgs*>;
  using WebMessage = Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                             ICoreWebView2WebMessageReceivedEventArgs*>;
  using ResourceRequested = Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                    ICoreWebView2WebResourceRequestedEventArgs*>;
  using DownloadStarting = Handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                   ICoreWebView2DownloadStartingEventArgs*>;
  using AcceleratorKey =
      Handler<ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller*,
              ICoreWebView2AcceleratorKeyPressedEventArgs*>;
  using ProcessFailed = Handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
                                ICoreWebView2ProcessFailedEventArgs*>;
  using ScriptAdded =
      Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;

  // Every event of the engine, one handler each, kept with its token. The handlers hold the
  // cell alive_, not this object: release_engine() empties it before the view goes.
  alive_ = std::make_shared<WinShellWebView*>(this);
  auto alive = alive_;
  auto keep = [this](Event event, HRESULT added, EventRegistrationToken token) {
    if (SUCCEEDED(added)) registrations_.push_back({event, token});
  };
  EventRegistrationToken token{};
  keep(Event::navigation_starting,
       view_->add_NavigationStarting(
           NavigationStarting::make(
               IID_ICoreWebView2NavigationStartingEventHandler,
               [alive](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* a) {
                 return *alive ? (*alive)->navigation_starting(a, Requester::page) : S_OK;
               })
               .Get(),
           &token),
       token);
  keep(Event::frame_navigation_starting,
       view_->add_FrameNavigationStarting(
           NavigationStarting::make(
               IID_ICoreWebView2NavigationStartingEventHandler,
               [alive](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* a) {
                 return *alive ? (*alive)->navigation_starting(a, Requester::frame) : S_OK;
               })
               .Get(),
           &token),
       token);
  keep(Event::new_window_requested,
       view_->add_NewWindowRequested(
           NewWindow::make(IID_ICoreWebView2NewWindowRequestedEventHandler,
                           [alive](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* a) {
                             return *alive ? (*alive)->new_window_requested(a) : S_OK;
                           })
               .Get(),
           &token),
       token);
  keep(Event::source_changed,
       view_->add_SourceChanged(
           SourceChanged::make(IID_ICoreWebView2SourceChangedEventHandler,
                               [alive](ICoreWebView2*, ICoreWebView2SourceChangedEventArgs*) {
                                 return *alive ? (*alive)->source_changed() : S_OK;
                               })
               .Get(),
           &token),
       token);
  keep(Event::web_message_received,
       view_->add_WebMessageReceived(
           WebMessage::make(IID_ICoreWebView2WebMessageReceivedEventHandler,
                            [alive](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* a) {
                              return *alive ? (*alive)->web_message_received(a) : S_OK;
                            })
               .Get(),
           &token),
       token);
  // Every request to the program's origin, whoever makes it: the older filter misses some of
  // the requests of frames and workers, and runtimes before ICoreWebView2_22 have only that.
  const std::wstring local_pages = platform::utf16_or_empty(std::string(LOCAL_ORIGIN) + "/*");
  if (auto view22 = query<ICoreWebView2_22>(view_, IID_ICoreWebView2_22))
    view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
        local_pages.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
        COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
  else
    view_->AddWebResourceRequestedFilter(local_pages.c_str(),
                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  keep(Event::web_resource_requested,
       view_->add_WebResourceRequested(
           ResourceRequested::make(
               IID_ICoreWebView2WebResourceRequestedEventHandler,
               [alive](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* a) {
                 return *alive ? (*alive)->web_resource_requested(a) : S_OK;
               })
               .Get(),
           &token),
       token);
  if (auto view4 = query<ICoreWebView2_4>(view_, IID_ICoreWebView2_4))
    keep(Event::download_starting,
         view4->add_DownloadStarting(
             DownloadStarting::make(
                 IID_ICoreWebView2DownloadStartingEventHandler,
                 [alive](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* a) {
                   return *alive ? (*alive)->download_starting(a) : S_OK;
                 })
                 .Get(),
             &token),
         token);
  keep(Event::accelerator_key_pressed,
       controller_->add_AcceleratorKeyPressed(
           AcceleratorKey::make(
               IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
               [alive](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* a) {
                 return *alive ? (*alive)->accelerator_key_pressed(a) : S_OK;
               })
               .Get(),
           &token),
       token);
  keep(Event::process_failed,
       view_->add_ProcessFailed(
           ProcessFailed::make(IID_ICoreWebView2ProcessFailedEventHandler,
                               [alive](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* a) {
                                 return *alive ? (*alive)->process_failed(a) : S_OK;
                               })
               .Get(),
           &token),
       token);
  using NavigationCompleted = Handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                                      ICoreWebView2NavigationCompletedEventArgs*>;
  keep(Event::navigation_completed,
       view_->add_NavigationCompleted(
           NavigationCompleted::make(
               IID_ICoreWebView2NavigationCompletedEventHandler,
               [alive](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* a) {
                 return *alive ? (*alive)->navigation_completed(a) : S_OK;
               })
               .Get(),
           &token),
       token);
  // The service's answer to the page's document, which says when it failed with nothing of its
  // own to show (web_resource_response_received).
  using ResponseReceived =
      Handler<ICoreWebView2WebResourceResponseReceivedEventHandler, ICoreWebView2*,
              ICoreWebView2WebResourceResponseReceivedEventArgs*>;
  if (auto view2 = query<ICoreWebView2_2>(view_, IID_ICoreWebView2_2))
    keep(Event::web_resource_response_received,
         view2->add_WebResourceResponseReceived(
             ResponseReceived::make(
                 IID_ICoreWebView2WebResourceResponseReceivedEventHandler,
                 [alive](ICoreWebView2*, ICoreWebView2WebResourceResponseReceivedEventArgs* a) {
                   return *alive ? (*alive)->web_resource_response_received(a) : S_OK;
                 })
                 .Get(),
             &token),
         token);
  using ScriptDialog = Handler<ICoreWebView2ScriptDialogOpeningEventHandler, ICoreWebView2*,
                               ICoreWebView2ScriptDialogOpeningEventArgs*>;
  keep(
      Event::script_dialog_opening,
      view_->add_ScriptDialogOpening(
          ScriptDialog::make(IID_ICoreWebView2ScriptDialogOpeningEventHandler,
                             [alive](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* a) {
                               return *alive ? (*alive)->script_dialog_opening(a) : S_OK;
                             })
              .Get(),
          &token),
      token);
  using Permission = Handler<ICoreWebView2PermissionRequestedEventHandler, ICoreWebView2*,
                             ICoreWebView2PermissionRequestedEventArgs*>;
  keep(Event::permission_requested,
       view_->add_PermissionRequested(
           Permission::make(IID_ICoreWebView2PermissionRequestedEventHandler,
                            [alive](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* a) {
                              return *alive ? (*alive)->permission_requested(a) : S_OK;
                            })
               .Get(),
           &token),
       token);
  using CloseRequested =
      Handler<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>;
  keep(Event::window_close_requested,
       view_->add_WindowCloseRequested(
           CloseRequested::make(IID_ICoreWebView2WindowCloseRequestedEventHandler,
                                [alive](ICoreWebView2*, IUnknown*) {
                                  return *alive ? (*alive)->window_close_requested() : S_OK;
                                })
               .Get(),
           &token),
       token);
  using BasicAuthentication =
      Handler<ICoreWebView2BasicAuthenticationRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2BasicAuthenticationRequestedEventArgs*>;
  if (auto view10 = query<ICoreWebView2_10>(view_, IID_ICoreWebView2_10))
    keep(Event::basic_authentication_requested,
         view10->add_BasicAuthenticationRequested(
             BasicAuthentication::make(
                 IID_ICoreWebView2BasicAuthenticationRequestedEventHandler,
                 [alive](ICoreWebView2*, ICoreWebView2BasicAuthenticationRequestedEventArgs* a) {
                   return *alive ? (*alive)->basic_authentication_requested(a) : S_OK;
                 })
                 .Get(),
             &token),
         token);
  using CertificateError =
      Handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler, ICoreWebView2*,
              ICoreWebView2ServerCertificateErrorDetectedEventArgs*>;
  // Runtimes before ICoreWebView2_14 report a certificate only as the navigation's failure.
  if (auto view14 = query<ICoreWebView2_14>(view_, IID_ICoreWebView2_14))
    keep(Event::server_certificate_error,
         view14->add_ServerCertificateErrorDetected(
             CertificateError::make(
                 IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                 [alive](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* a) {
                   return *alive ? (*alive)->server_certificate_error(a) : S_OK;
                 })
                 .Get(),
             &token),
         token);
  attach_context_menu();
  attach_focus();
  view_->AddScriptToExecuteOnDocumentCreated(
      platform::utf16_or_empty(bridge_script(app_)).c_str(),
      ScriptAdded::make(IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                        [](HRESULT, LPCWSTR) { return S_OK; })
          .Get());

  RECT client{};
  ::GetClientRect(window_.hwnd(), &client);
  fit(client);
  controller_->put_IsVisible(::IsWindowVisible(window_.hwnd()) && !::IsIconic(window_.hwnd()));
  if (pending_zoom_) controller_->put_ZoomFactor(*std::exchange(pending_zoom_, std::nullopt));
  // A popup's page is the opener's to load: the engine navigates the view it is given. Its
  // window never waits behind a splash, on this engine or a later one.
  if (auto ready = std::exchange(serve_opener_, nullptr)) {
    splash_ = Splash::over;
    ready(view_.Get());
    if (::GetFocus() == window_.hwnd()) focus();
    return;
  }
  // The first engine shows the splash first, whatever address came while it started: the window
  // has no words of its own to show meanwhile, and the engine's empty view would stay until the
  // page's first answer. The page follows as a navigation of the engine's own once the splash
  // has loaded, not by a script in the splash, which would depend on the splash's document
  // running it.
  if (splash_ == Splash::due) {
    splash_ = Splash::showing;
    first_page_ = std::exchange(pending_address_, std::nullopt);
    if (!navigate(splash_page_address())) splash_done();
  } else if (pending_address_) {
    navigate(*std::exchange(pending_address_, std::nullopt));
  }
  if (::GetFocus() == window_.hwnd()) focus();
}

bool WinShellWebView::navigate(std::string url) {
  if (!view_) {
    pending_address_ = std::move(url);
    return true;
  }
  shell_load_ = url;
  return SUCCEEDED(view_->Navigate(platform::utf16_or_empty(url).c_str()));
}

Result<void> WinShellWebView::load(const StartAddress& address) {
  if (closed_) return no_page();
  std::string uri = address_of(address);
  // Until a page has replaced the splash, the address takes the place of the first page; while
  // the splash is on its way, it waits for it.
  if (first_page_ || splash_ == Splash::showing) first_page_ = uri;
  if (splash_ == Splash::showing) return {};
  navigate(std::move(uri));
  return {};
}

void WinShellWebView::splash_done() {
  if (splash_ != Splash::showing) return;
  splash_ = Splash::over;
  splash_navigation_.reset();
  // A close that began meanwhile has left for its empty page already.
  if (first_page_ && closing_ == Closing::no) navigate(*first_page_);
}

// Success means that the engine accepted the script. It runs asynchronously and no completion
// handler is passed, so an exception thrown inside it is not reported here.
Result<void> WinShellWebView::evaluate_script(std::string_view script) {
  if (!view_) return no_page();
  if (FAILED(view_->ExecuteScript(platform::utf16_or_empty(script).c_str(), nullptr)))
    return Error{"cannot run the script"};
  return {};
}

Result<void> WinShellWebView::set_zoom(double factor) {
  // Written as !(factor > 0) so that NaN is refused too, since every comparison with NaN is false.
  // Infinity passes that test and is caught by isfinite.
  if (!(factor > 0) || !std::isfinite(factor)) return Error{"invalid zoom factor"};
  if (!controller_) {
    if (closed_) return no_page();
    // attach() applies this factor once the controller arrives; a later call before then replaces
    // it.
    pending_zoom_ = factor;
    return {};
  }
  if (FAILED(controller_->put_ZoomFactor(factor))) return Error{"cannot zoom"};
  return {};
}

Result<void> WinShellWebView::reload() {
  if (!view_) return no_page();
  if (FAILED(view_->Reload())) return Error{"cannot reload"};
  return {};
}

// The controller's bounds are relative to the client area of the window that hosts it, so this is
// the place within the window and not on the screen.
Result<PhysicalPosition> WinShellWebView::position() const {
  if (!controller_) return no_page();
  RECT bounds{};
  controller_->get_Bounds(&bounds);
  return PhysicalPosition{bounds.left, bounds.top};
}

Result<PhysicalSize> WinShellWebView::size() const {
  if (!controller_) return no_page();
  RECT bounds{};
  controller_->get_Bounds(&bounds);
  // The clamp to 0 comes before the cast: a width of -1 would otherwise turn into 4294967295.
  return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(bounds.right - bounds.left, 0)),
                      static_cast<std::uint32_t>(std::max<LONG>(bounds.bottom - bounds.top, 0))};
}

bool WinShellWebView::can_find() const {
  return query<ICoreWebView2_28>(view_, IID_ICoreWebView2_28) &&
         query<ICoreWebView2Environment15>(environment_, IID_ICoreWebView2Environment15);
}

// The engine's own find bar, opened through ICoreWebView2Find: it searches as the user types and
// goes with the page, as a browser's does.
Result<void> WinShellWebView::find_in_page() {
  if (!view_) return no_page();
  auto view28 = query<ICoreWebView2_28>(view_, IID_ICoreWebView2_28);
  auto environment15 =
      query<ICoreWebView2Environment15>(environment_, IID_ICoreWebView2Environment15);
  ComPtr<ICoreWebView2Find> find;
  ComPtr<ICoreWebView2FindOptions> options;
  if (!view28 || !environment15 || FAILED(view28->get_Find(&find)) || !find ||
      FAILED(environment15->CreateFindOptions(&options)) || !options)
    return Error{"this WebView2 runtime cannot find in the page"};
  options->put_FindTerm(L"");
  options->put_SuppressDefaultFindDialog(FALSE);
  options->put_ShouldHighlightAllMatches(TRUE);
  using Started = Handler<ICoreWebView2FindStartCompletedHandler, HRESULT>;
  if (FAILED(find->Start(options.Get(),
                         Started::make(IID_ICoreWebView2FindStartCompletedHandler, [](HRESULT) {
                           return S_OK;
                         }).Get())))
    return Error{"cannot find in the page"};
  return {};
}

Result<void> WinShellWebView::print() {
  auto view16 = query<ICoreWebView2_16>(view_, IID_ICoreWebView2_16);
  if (!view16) return no_page();
  // The call only opens the system's print dialog, so success does not tell whether anything was
  // printed.
  if (FAILED(view16->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_SYSTEM)))
    return Error{"cannot print"};
  return {};
}

void WinShellWebView::fit(const RECT& client) {
  if (controller_) controller_->put_Bounds(client);
}

void WinShellWebView::parent_moved() {
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WinShellWebView::set_visible(bool visible) {
  if (controller_) controller_->put_IsVisible(visible ? TRUE : FALSE);
}

void WinShellWebView::focus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  if (controller_) controller_->MoveFocus(reason);
}

HRESULT WinShellWebView::navigation_starting(ICoreWebView2NavigationStartingEventArgs* args,
                                             Requester from) {
  LPWSTR raw = nullptr;
  args->get_Uri(&raw);
  const std::string url = take_text(raw);
  // The empty page that a close leaves for, once the page's beforeunload has let it go.
  if (from == Requester::page && closing_ == Closing::asking && url == "about:blank" &&
      !stand_in_load_) {
    UINT64 id = 0;
    if (SUCCEEDED(args->get_NavigationId(&id))) close_navigation_ = id;
    return S_OK;
  }
  // The program's own page for a failed one: the shell's load, which no page asked for.
  if (from == Requester::page && stand_in_load_ &&
      (url == "about:blank" || url.rfind("data:", 0) == 0)) {
    stand_in_load_ = false;
    UINT64 id = 0;
    if (SUCCEEDED(args->get_NavigationId(&id))) stand_in_navigation_ = id;
    return S_OK;
  }
  const bool by_shell = from == Requester::page && is_shell_load(shell_load_, url);
  if (by_shell) shell_load_.clear();
  // The splash stays in the engine's history behind the first page, where it would only wait:
  // going back, or reloading it, must not land there. Only the first engine's own splash load
  // shows it.
  if (from == Requester::page && url == splash_page_address()) {
    UINT64 id = 0;
    if (!by_shell || splash_ != Splash::showing || FAILED(args->get_NavigationId(&id))) {
      args->put_Cancel(TRUE);
      return S_OK;
    }
    splash_navigation_ = id;
  }
  // Only the shell itself, or one of the program's own pages, may take the window to them.
  if (!may_load_local_page(url, committed_url_, by_shell)) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  const WindowSpec& spec = window_.spec();
  if (!spec.on_navigation) return S_OK;
  BOOL user = FALSE;
  args->get_IsUserInitiated(&user);
  BOOL redirected = FALSE;
  args->get_IsRedirected(&redirected);
  NavigationRequest request;
  request.url = url;
  // The engine does not tell a link from a form; a redirect it does.
  request.cause = redirected ? NavigationCause::redirect : NavigationCause::other;
  // The engine tells the page's navigations and its frames' apart, so the hook never has to
  // decide later.
  request.from = from;
  request.user_gesture = user != FALSE;
  request.current_document = committed_url_;
  // Whose document asked, by its Referer, as the GTK backend decides it.
  std::optional<std::string> referrer;
  ComPtr<ICoreWebView2HttpRequestHeaders> headers;
  BOOL has_referrer = FALSE;
  if (SUCCEEDED(args->get_RequestHeaders(&headers)) && headers &&
      SUCCEEDED(headers->Contains(L"Referer", &has_referrer)) && has_referrer) {
    LPWSTR raw_referrer = nullptr;
    if (SUCCEEDED(headers->GetHeader(L"Referer", &raw_referrer)))
      referrer = take_text(raw_referrer);
  }
  request.started_by = requester_by_referrer(referrer, committed_url_);
  request.activation = activation_for(user != FALSE);
  // A load the program began (start-up, Try again, another program's address), or one begun
  // where the window shows nothing of a page's own, speaks for the program through its
  // redirects, which keep its navigation's id: the service's redirect to its identity provider
  // is the service's, whatever the splash behind it.
  UINT64 id = 0;
  const bool has_id = from == Requester::page && SUCCEEDED(args->get_NavigationId(&id));
  if (has_id && !redirected) {
    if (is_program_load(by_shell, committed_url_))
      program_chains_[id] = url;
    else
      program_chains_.erase(id);
  }
  if (has_id)
    if (auto chain = program_chains_.find(id); chain != program_chains_.end())
      request.program_load = chain->second;
  if (spec.on_navigation(app_, request) != NavigationVerdict::proceed) {
    args->put_Cancel(TRUE);
    if (!request.program_load.empty()) turned_away_.insert(id);
    return S_OK;
  }
  if (has_id) navigations_[id] = url;
  return S_OK;
}

// The user's input goes to the engine's own process, which tells only whether the user asked
// for this request: each request it vouches for counts as a click of its own, spent once.
std::optional<UserActivation> WinShellWebView::activation_for(bool user_initiated) {
  if (!user_initiated) return std::nullopt;
  return UserActivation{next_activation_++, std::chrono::steady_clock::now()};
}

HRESULT WinShellWebView::new_window_requested(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // No second window opens but a sign-in popup: handled, without a window of its own, the
  // request gets none.
  args->put_Handled(TRUE);
  const WindowSpec& spec = window_.spec();
  LPWSTR raw = nullptr;
  args->get_Uri(&raw);
  BOOL user = FALSE;
  args->get_IsUserInitiated(&user);
  NavigationRequest request;
  request.url = take_text(raw);
  request.user_gesture = user != FALSE;
  request.current_document = committed_url_;
  // The engine does not say which frame asked: nobody is vouched for, and only a click counts.
  // The page's window asks, whichever of its frames it was.
  request.from = Requester::page;
  request.activation = activation_for(user != FALSE);
  // An identity provider's popup opens in a window of its own, owned by this one, with the
  // opener kept: the engine waits, under a deferral, until the new window's view is up.
  if (spec.on_popup) {
    if (std::optional<WindowSpec> child = spec.on_popup(app_, request)) {
      ComPtr<ICoreWebView2Deferral> deferral;
      if (SUCCEEDED(args->GetDeferral(&deferral)) && deferral) {
        child->opener = window_.label();
        ComPtr<ICoreWebView2NewWindowRequestedEventArgs> held = args;
        WinShellApp* app = &app_;
        app_.post([app, held, deferral, child = std::move(*child)]() mutable {
          const std::string label = child.label;
          auto made = app->create_window(std::move(child));
          auto* window = made ? static_cast<WinShellWindow*>(app->window(label)) : nullptr;
          if (!window) {
            deferral->Complete();
            return;
          }
          window->view().serve_opener([held, deferral](ICoreWebView2* view) {
            held->put_NewWindow(view);
            deferral->Complete();
          });
        });
        return S_OK;
      }
    }
  }
  if (spec.on_new_window) spec.on_new_window(app_, request);
  return S_OK;
}

// The page's window.close(): a sign-in popup is its page's to close when the sign-in is done;
// the main window closes only when the user asks.
HRESULT WinShellWebView::window_close_requested() {
  if (window_.spec().opener.empty()) return S_OK;
  closing_ = Closing::agreed;
  (void)window_.close();
  return S_OK;
}

HRESULT WinShellWebView::source_changed() {
  LPWSTR raw = nullptr;
  if (!view_ || FAILED(view_->get_Source(&raw))) return S_OK;
  committed_url_ = take_text(raw);
  if (committed_url_ != splash_page_address()) first_page_.reset();
  // The empty page of a close is no place of the user's.
  if (close_navigation_ && closing_ != Closing::no) return S_OK;
  app_.page_address(window_, committed_url_);
  return S_OK;
}

// Only the top frame of the program's own pages holds the relay; the engine reports messages of
// the top frame here, with the address of the document that sent them.
HRESULT WinShellWebView::web_message_received(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR raw_source = nullptr;
  args->get_Source(&raw_source);
  const std::string source = take_text(raw_source);
  // The channel is open to hosted pages as well, so the sender's address is checked before the
  // message is read. Messages that fail this or a later check are dropped without a reply.
  if (!is_local_page_address(source)) return S_OK;
  LPWSTR raw = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&raw))) return S_OK;
  const std::string text = take_text(raw);
  // The limit is checked before parsing, so an oversized message costs no parsing work.
  if (text.size() > kMaxCallBytes + 64) return S_OK;
  // With `false` the parser does not throw on malformed text but returns a discarded value, which
  // is_object() then rejects. An exception must not escape into the engine's callback.
  const Json envelope = Json::parse(text, nullptr, false);
  if (!envelope.is_object() || !envelope.contains("id") || !envelope["id"].is_number_integer() ||
      !envelope.contains("message") || !envelope["message"].is_string())
    return S_OK;
  const auto id = envelope["id"].get<std::int64_t>();
  // The reply may run long after this event, when the window is gone, so it holds the label and
  // looks the window up again instead of keeping `this`.
  WinShellApp* app = &app_;
  const std::string label = window_.label();
  // The answer goes to the page that asked, if it is still the one shown.
  auto reply = [app, label, id, source](Result<Json> result) {
    auto* window = static_cast<WinShellWindow*>(app->window(label));
    // Ids are numbered by the page, so a reply that reached a different document could settle an
    // unrelated call there. Comparing the address with that of the sender prevents this when the
    // page has moved on.
    if (!window || !window->view().view_ || window->view().committed_url_ != source) return;
    Json answer = {{"id", id}, {"ok", result.ok()}};
    if (result)
      answer["value"] = *result;
    else
      answer["error"] = result.error().message;
    // The `replace` handler turns bytes that are not UTF-8 into replacement characters; by default
    // dump() would throw on them.
    window->view().view_->PostWebMessageAsJson(
        platform::utf16_or_empty(answer.dump(-1, ' ', false, Json::error_handler_t::replace))
            .c_str());
  };
  // The relay's inner message, which carries the key, goes on unparsed: the key is passed along
  // for handle_page_call() to compare, not checked here.
  handle_page_call(app_, window_, envelope["message"].get<std::string>(), app_.bridge_key(),
                   std::move(reply));
  return S_OK;
}

HRESULT WinShellWebView::web_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* args) {
  const auto& handler = app_.context().local_handler;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (!handler || !environment_ || FAILED(args->get_Request(&request))) return S_OK;
  LPWSTR raw = nullptr;
  request->get_Uri(&raw);
  const std::string url = take_text(raw);
  if (!is_local_page_address(url)) return S_OK;
  const LocalResponse response = handler(url);
  std::string headers;
  for (const auto& [name, value] : response.headers) headers += name + ": " + value + "\r\n";
  ComPtr<IStream> body =
      adopt(::SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                static_cast<UINT>(response.body.size())));
  ComPtr<ICoreWebView2WebResourceResponse> answer;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(
          body.Get(), response.status, response.status == 200 ? L"OK" : L"Error",
          platform::utf16_or_empty(headers).c_str(), &answer)))
    args->put_Response(answer.Get());
  return S_OK;
}

HRESULT WinShellWebView::download_starting(ICoreWebView2DownloadStartingEventArgs* args) {
  const WindowSpec& spec = window_.spec();
  ComPtr<ICoreWebView2DownloadOperation> operation;
  if (!spec.on_download || FAILED(args->get_DownloadOperation(&operation))) return S_OK;
  LPWSTR raw_uri = nullptr;
  operation->get_Uri(&raw_uri);
  LPWSTR raw_path = nullptr;
  args->get_ResultFilePath(&raw_path);
  DownloadEvent event;
  event.kind = DownloadEvent::Kind::requested;
  event.url = take_text(raw_uri);
  event.destination = take_text(raw_path);
  // The engine does not say here which document started the download, nor after which click:
  // it counts as the page's own, as a download always did on this system.
  event.page = current_url();
  event.referrer = event.page;
  const bool proceed = spec.on_download(app_, event);
  // The destination chosen must be free: an existing file is never overwritten.
  std::error_code error;
  const auto destination = platform::utf16_from_utf8(event.destination);
  if (!proceed || !destination || destination->empty() ||
      std::filesystem::exists(std::filesystem::path(*destination), error)) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  args->put_ResultFilePath(destination->c_str());
  // The program places the file itself: the engine's own download flyout stays away.
  args->put_Handled(TRUE);

  using StateChanged =
      Handler<ICoreWebView2StateChangedEventHandler, ICoreWebView2DownloadOperation*, IUnknown*>;
  WinShellApp* app = &app_;
  const std::string label = window_.label();
  auto alive = alive_;
  EventRegistrationToken token{};
  const HRESULT added = operation->add_StateChanged(
      StateChanged::make(IID_ICoreWebView2StateChangedEventHandler,
                         [app, label, alive, url = event.url, site = event.site](
                             ICoreWebView2DownloadOperation* done, IUnknown*) {
                           COREWEBVIEW2_DOWNLOAD_STATE state =
                               COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
                           done->get_State(&state);
                           if (state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return S_OK;
                           // Over: its handler is taken back, whatever the program makes of the
                           // end.
                           if (*alive) (*alive)->download_finished(done);
                           auto* window = static_cast<WinShellWindow*>(app->window(label));
                           if (!window || !window->spec().on_download) return S_OK;
                           LPWSTR path = nullptr;
                           done->get_ResultFilePath(&path);
                           DownloadEvent finished;
                           finished.kind = DownloadEvent::Kind::finished;
                           finished.url = url;
                           finished.destination = take_text(path);
                           finished.succeeded = state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED;
                           finished.site = site;
                           window->spec().on_download(*app, finished);
                           return S_OK;
                         })
          .Get(),
      &token);
  if (SUCCEEDED(added)) downloads_.push_back({operation, token});
  return S_OK;
}

void WinShellWebView::download_finished(ICoreWebView2DownloadOperation* operation) {
  auto it = std::find_if(downloads_.begin(), downloads_.end(),
                         [operation](const auto& d) { return d.operation.Get() == operation; });
  if (it == downloads_.end()) return;
  const RunningDownload download = *it;
  downloads_.erase(it);
  download.operation->remove_StateChanged(download.token);
}

// Keys pressed in the page go to the engine's own window, in another process, and never pass
// the application's accelerator table: the menu's shortcuts are taken here instead.
HRESULT WinShellWebView::accelerator_key_pressed(
    ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  COREWEBVIEW2_KEY_EVENT_KIND kind{};
  args->get_KeyEventKind(&kind);
  if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN &&
      kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
    return S_OK;
  UINT key = 0;
  args->get_VirtualKey(&key);
  const WinMenu* menu = window_.menu();
  if (!menu) return S_OK;
  const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
  const bool shift = ::GetKeyState(VK_SHIFT) < 0;
  const bool alt = ::GetKeyState(VK_MENU) < 0;
  const std::optional<UINT> id = menu->command_for_key(key, ctrl, shift, alt);
  if (!id) {
    // The engine keeps Alt and a letter to itself while the page has the focus: the menu of that
    // letter opens as it would from the window.
    if (alt && !ctrl && window_.open_menu_with_key(key)) args->put_Handled(TRUE);
    return S_OK;
  }
  // A runtime without a find of its own for the program to open has its find bar, which the
  // key opens when it reaches the engine.
  if (const MenuCommand* command = menu->command(*id);
      command && !command->standard && command->id == "find" && !can_find())
    return S_OK;
  args->put_Handled(TRUE);
  app_.post([app = &app_, id = *id] { app->menu_command(id); });
  return S_OK;
}

// The page's process ended and the view would stay blank: the window reloads the page by
// itself, though not over and over for a page that ends its process each time.
HRESULT WinShellWebView::process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  args->get_ProcessFailedKind(&kind);
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    // The engine itself is gone, and every view of its environment with it: nothing but a new
    // environment brings a page back. Not from inside the engine's own event.
    WinShellApp* app = &app_;
    app_.post([app] { app->engine_lost(); });
    return S_OK;
  }
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
    page_unresponsive();
    return S_OK;
  }
  if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return S_OK;
  const auto now = std::chrono::steady_clock::now();
  if (!view_) return S_OK;
  if (auto address = std::exchange(load_after_end_, std::nullopt)) {
    // Ended by the program at the user's word: not a crash, and not counted as one.
    waited_at_.reset();
    navigate(std::move(*address));
    return S_OK;
  }
  // The splash's process ended before the splash was shown: the page it waited for goes out in
  // its place, in a new process, rather than the splash again.
  if (splash_ == Splash::showing) {
    splash_done();
    return S_OK;
  }
  if (!reloads_by_itself(last_automatic_reload_, now)) {
    // Ended again at once: the page is not brought back over and over, and the user is told.
    show_stand_in(PageTrouble::stopped, committed_url_.empty() ? "about:blank" : committed_url_);
    return S_OK;
  }
  last_automatic_reload_ = now;
  view_->Reload();
  return S_OK;
}

// The engine reports a page that does not answer again every few seconds while it hangs: the
// question is asked once, and after Wait not again until the wait is over.
void WinShellWebView::page_unresponsive() {
  if (!view_ || asking_not_responding_ || load_after_end_) return;
  if (!shows_not_responding(false, waited_at_, std::chrono::steady_clock::now())) return;
  asking_not_responding_ = true;
  // The box runs a loop of its own: not from inside the engine's event.
  WinShellApp* app = &app_;
  const std::string label = window_.label();
  app_.post([app, label] {
    auto* window = static_cast<WinShellWindow*>(app->window(label));
    if (!window) return;
    const bool reload = ask_not_responding(window->hwnd(), app->config().package.name);
    if (auto* still = static_cast<WinShellWindow*>(app->window(label)))
      still->view().not_responding_answered(reload);
  });
}

void WinShellWebView::not_responding_answered(bool reload) {
  asking_not_responding_ = false;
  if (!view_) return;
  if (!reload) {
    waited_at_ = std::chrono::steady_clock::now();
    return;
  }
  end_page_process();
}

namespace {

// The process of the engine that draws the view's main frame, found by the frame's id among the
// environment's renderers: 0 when the runtime cannot say.
DWORD main_frame_process(ICoreWebView2ProcessExtendedInfoCollection* processes, UINT32 frame) {
  UINT32 count = 0;
  if (!processes || FAILED(processes->get_Count(&count))) return 0;
  for (UINT32 i = 0; i < count; ++i) {
    ComPtr<ICoreWebView2ProcessExtendedInfo> process;
    ComPtr<ICoreWebView2ProcessInfo> info;
    ComPtr<ICoreWebView2FrameInfoCollection> frames;
    ComPtr<ICoreWebView2FrameInfoCollectionIterator> each;
    COREWEBVIEW2_PROCESS_KIND kind{};
    if (FAILED(processes->GetValueAtIndex(i, &process)) || !process ||
        FAILED(process->get_ProcessInfo(&info)) || !info || FAILED(info->get_Kind(&kind)) ||
        kind != COREWEBVIEW2_PROCESS_KIND_RENDERER ||
        FAILED(process->get_AssociatedFrameInfos(&frames)) || !frames ||
        FAILED(frames->GetIterator(&each)) || !each)
      continue;
    BOOL more = FALSE;
    while (SUCCEEDED(each->get_HasCurrent(&more)) && more) {
      ComPtr<ICoreWebView2FrameInfo> current;
      UINT32 id = 0;
      COREWEBVIEW2_FRAME_KIND frame_kind{};
      if (SUCCEEDED(each->GetCurrent(&current)))
        if (auto info2 = query<ICoreWebView2FrameInfo2>(current, IID_ICoreWebView2FrameInfo2))
          if (SUCCEEDED(info2->get_FrameId(&id)) && id == frame &&
              SUCCEEDED(info2->get_FrameKind(&frame_kind)) &&
              frame_kind == COREWEBVIEW2_FRAME_KIND_MAIN_FRAME) {
            INT32 pid = 0;
            return SUCCEEDED(info->get_ProcessId(&pid)) && pid > 0 ? static_cast<DWORD>(pid) : 0;
          }
      if (FAILED(each->MoveNext(&more))) break;
    }
  }
  return 0;
}

}  // namespace

void WinShellWebView::end_page_process() {
  waited_at_.reset();
  const std::string address = committed_url_.empty() ? "about:blank" : committed_url_;
  auto view20 = query<ICoreWebView2_20>(view_, IID_ICoreWebView2_20);
  auto environment13 =
      query<ICoreWebView2Environment13>(environment_, IID_ICoreWebView2Environment13);
  UINT32 frame = 0;
  if (!view20 || !environment13 || FAILED(view20->get_FrameId(&frame))) {
    // An older runtime cannot name the page's process; leaving the page is what it can do.
    navigate(address);
    return;
  }
  load_after_end_ = address;
  using Listed = Handler<ICoreWebView2GetProcessExtendedInfosCompletedHandler, HRESULT,
                         ICoreWebView2ProcessExtendedInfoCollection*>;
  std::shared_ptr<WinShellWebView*> alive = alive_;
  const HRESULT asked = environment13->GetProcessExtendedInfos(
      Listed::make(
          IID_ICoreWebView2GetProcessExtendedInfosCompletedHandler,
          [alive, frame](HRESULT result, ICoreWebView2ProcessExtendedInfoCollection* processes) {
            if (!*alive) return S_OK;
            WinShellWebView& self = **alive;
            const DWORD pid = SUCCEEDED(result) ? main_frame_process(processes, frame) : 0;
            HANDLE process = pid ? ::OpenProcess(PROCESS_TERMINATE, FALSE, pid) : nullptr;
            const bool ended = process && ::TerminateProcess(process, 1);
            if (process) ::CloseHandle(process);
            if (!ended) {
              // Not found or not ours to end: the page is left instead.
              if (auto address = std::exchange(self.load_after_end_, std::nullopt))
                self.navigate(std::move(*address));
            }
            return S_OK;
          })
          .Get());
  if (FAILED(asked)) {
    load_after_end_.reset();
    navigate(address);
  }
}

namespace {

// What the engine's errors mean for the page: a certificate that could not be verified, a host
// that could not be reached, or something else, which keeps the engine's own error page.
std::optional<PageTrouble> trouble_of(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
      return PageTrouble::certificate;
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
      return PageTrouble::unreachable;
    default:
      return std::nullopt;
  }
}

// Whether the engine shows a document of this type in the page rather than handing it over as a
// download: HTML, text, XML, JSON, images, PDF. An answer that names no type at all is taken as
// showing nothing: a service's error page names its type, a proxy's bare refusal names none.
bool engine_shows(const std::optional<std::string>& content_type) {
  if (!content_type) return false;
  std::string type = content_type->substr(0, content_type->find(';'));
  type.erase(0, type.find_first_not_of(" \t"));
  type.erase(type.find_last_not_of(" \t") + 1);
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto ends_with = [&](std::string_view tail) {
    return type.size() >= tail.size() &&
           type.compare(type.size() - tail.size(), tail.size(), tail) == 0;
  };
  return type.rfind("text/", 0) == 0 || type.rfind("image/", 0) == 0 ||
         type == "application/xhtml+xml" || type == "application/xml" ||
         type == "application/json" || type == "application/pdf" || ends_with("+xml") ||
         ends_with("+json");
}

// The address of a request for a document: its navigation's, without the fragment, which is
// never sent.
std::string_view without_fragment(std::string_view url) {
  return url.substr(0, url.find('#'));
}

}  // namespace

// Every request of the page and its frames comes here, so its status is looked at first: only a
// failure of the service counts, and only for a document of the page's own navigations.
HRESULT WinShellWebView::web_resource_response_received(
    ICoreWebView2WebResourceResponseReceivedEventArgs* args) {
  if (navigations_.empty()) return S_OK;
  ComPtr<ICoreWebView2WebResourceResponseView> response;
  int status = 0;
  if (FAILED(args->get_Response(&response)) || !response ||
      FAILED(response->get_StatusCode(&status)) || status < 500 || status > 599)
    return S_OK;
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Request(&request)) || !request || FAILED(request->get_Uri(&raw)))
    return S_OK;
  const std::string url = take_text(raw);
  // A frame may ask for the same address as the page; the status of the page's own document,
  // which the navigation's end tells, settles which one this was.
  const auto navigation = std::find_if(
      navigations_.begin(), navigations_.end(),
      [&](const auto& under_way) { return without_fragment(under_way.second) == url; });
  if (navigation == navigations_.end()) return S_OK;
  ComPtr<ICoreWebView2HttpResponseHeaders> headers;
  if (FAILED(response->get_Headers(&headers)) || !headers) return S_OK;
  auto header = [&](const wchar_t* name) -> std::optional<std::string> {
    BOOL has = FALSE;
    LPWSTR value = nullptr;
    if (FAILED(headers->Contains(name, &has)) || !has || FAILED(headers->GetHeader(name, &value)))
      return std::nullopt;
    return take_text(value);
  };
  std::optional<std::uint64_t> length;
  if (auto text = header(L"Content-Length")) {
    std::uint64_t value = 0;
    const char* end = text->data() + text->size();
    if (auto [at, error] = std::from_chars(text->data(), end, value);
        error == std::errc() && at == end)
      length = value;
  }
  if (!is_bare_failure(static_cast<unsigned>(status), length,
                       engine_shows(header(L"Content-Type"))))
    return S_OK;
  BareFailure bare{status, std::nullopt};
  if (auto asked = header(L"Retry-After"))
    bare.retry_after = retry_after(*asked, std::time(nullptr));
  bare_failures_[navigation->first] = bare;
  return S_OK;
}

HRESULT WinShellWebView::navigation_completed(ICoreWebView2NavigationCompletedEventArgs* args) {
  UINT64 id = 0;
  args->get_NavigationId(&id);
  BOOL success = TRUE;
  args->get_IsSuccess(&success);
  std::optional<BareFailure> bare;
  if (auto found = bare_failures_.find(id); found != bare_failures_.end()) {
    bare = found->second;
    bare_failures_.erase(found);
  }
  if (close_navigation_ && *close_navigation_ == id) {
    close_navigation_.reset();
    // The page let the window go; one that stays has cancelled the navigation.
    if (success) page_agrees();
    return S_OK;
  }
  if (success) {
    // A new document: what the old one guarded, and what the user decided about its dialogs,
    // went with it.
    set_guards_work(false);
    page_dialogs_->page_changed();
  }
  std::string program_load;
  if (auto chain = program_chains_.find(id); chain != program_chains_.end()) {
    program_load = std::move(chain->second);
    program_chains_.erase(chain);
  }
  // The splash has loaded and stays on screen until the page's first answer replaces it, so the
  // page can go out now. Had the splash failed, or been overtaken, the page goes out all the
  // same: the user is not left in front of an empty view.
  if (splash_navigation_ && *splash_navigation_ == id) {
    navigations_.erase(id);
    splash_done();
    return S_OK;
  }
  if (stand_in_navigation_ && *stand_in_navigation_ == id) {
    stand_in_navigation_.reset();
    if (success) retry_.stand_in_shown();
    return S_OK;
  }
  // Any other document shown ends the waiting of the stand-in it replaced, unless it is itself
  // one of the program's pages that waits for the service.
  if (success) {
    const WindowSpec& spec = window_.spec();
    retry_.page_shown(spec.stands_in_for ? spec.stands_in_for(committed_url_) : std::nullopt);
  }
  if (turned_away_.erase(id) > 0) {
    // The program's load was sent elsewhere on its way: a window that shows nothing of a page's
    // own says so, with the way back to the address asked for.
    navigations_.erase(id);
    if (!success && shows_no_page(committed_url_))
      show_stand_in(PageTrouble::sent_away, program_load);
    return S_OK;
  }
  auto it = navigations_.find(id);
  if (it == navigations_.end()) return S_OK;
  const std::string url = std::move(it->second);
  navigations_.erase(it);
  const bool refused_certificate = certificate_refused_.erase(url) > 0;
  if (bare) {
    // The engine's word that the status was the page's own document's, where it can say it.
    int document_status = bare->status;
    if (auto args2 = query<ICoreWebView2NavigationCompletedEventArgs2>(
            ComPtr<ICoreWebView2NavigationCompletedEventArgs>(args),
            IID_ICoreWebView2NavigationCompletedEventArgs2))
      if (FAILED(args2->get_HttpStatusCode(&document_status))) document_status = 0;
    if (document_status == bare->status &&
        show_stand_in(PageTrouble::unavailable, url, bare->retry_after))
      return S_OK;
  }
  if (success) return S_OK;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  args->get_WebErrorStatus(&status);
  if (refused_certificate)
    show_stand_in(PageTrouble::certificate, url);
  else if (auto trouble = trouble_of(status))
    show_stand_in(*trouble, url);
  return S_OK;
}

// A user who closes the window out of habit must not lose what they typed, and must always be
// able to close the program. The engine has no way to ask a page whether it may close: leaving
// it for an empty page runs its beforeunload, which the engine turns into ScriptDialogOpening of
// kind BeforeUnload when the page wants to stay, answered below in the program's own box. A
// page that lets go completes that navigation, and the window closes; a page that does not
// answer at all (it hangs) is closed after the same grace time as on the other backend.
bool WinShellWebView::may_close() {
  if (closing_ == Closing::agreed || !view_) return true;
  // Closing the sign-in popup is the way back to the service: another site's page there has no
  // say in it.
  if (!window_.spec().opener.empty() &&
      leave_question(committed_url_, app_.context().service_host, true).ask ==
          LeaveAsk::leave_at_once)
    return true;
  if (closing_ == Closing::no) ask_page();
  return closing_ == Closing::agreed;
}

void WinShellWebView::ask_page() {
  closing_ = Closing::asking;
  close_navigation_.reset();
  start_grace();
  if (FAILED(view_->Navigate(L"about:blank"))) page_agrees();
}

void WinShellWebView::start_grace() {
  const unsigned round = ++grace_round_;
  const std::string label = window_.label();
  app_.run_later(CLOSE_GRACE, [label, round](App& app) {
    auto* window = static_cast<WinShellWindow*>(app.window(label));
    if (!window) return;
    WinShellWebView& view = window->view();
    if (view.grace_round_ == round && view.closing_ == Closing::asking) view.page_agrees();
  });
}

void WinShellWebView::page_agrees() {
  if (closing_ != Closing::asking) return;
  ++grace_round_;
  closing_ = Closing::agreed;
  page_dialogs_->window_closing();
  (void)window_.close();
}

void WinShellWebView::leave_answered(bool leave) {
  if (closing_ != Closing::asking) return;
  // Leave: the engine goes on to the empty page, which it is given the grace time for as
  // before. Stay: the window stays as it is, and a later close asks again.
  if (leave)
    start_grace();
  else
    closing_ = Closing::no;
}

void WinShellWebView::set_guards_work(bool guarded) {
  if (guards_work_ == guarded) return;
  guards_work_ = guarded;
  // While the page holds unsaved work, the window holds up the end of the session, naming why.
  window_.set_unsaved_work(guarded);
}

// The page's alert and confirm, and its question before it goes, are the program's own boxes,
// which name the site that asks unless it is the service's or the program's own page. They run
// a loop of their own, so they are shown after the event has returned, under a deferral.
HRESULT WinShellWebView::script_dialog_opening(ICoreWebView2ScriptDialogOpeningEventArgs* args) {
  COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
  args->get_Kind(&kind);
  const std::string& service_host = app_.context().service_host;
  ComPtr<ICoreWebView2ScriptDialogOpeningEventArgs> held = args;
  const std::string label = window_.label();
  WinShellApp* app = &app_;
  if (kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) {
    const LeaveQuestion question = leave_question(committed_url_, service_host, false);
    if (question.ask == LeaveAsk::leave_at_once) {
      args->Accept();
      return S_OK;
    }
    // The page has answered; the user now takes the time they need.
    ++grace_round_;
    set_guards_work(true);
    ComPtr<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(&deferral)) || !deferral) {
      leave_answered(false);
      return S_OK;
    }
    app_.post([app, label, held, deferral, site = question.site] {
      auto* window = static_cast<WinShellWindow*>(app->window(label));
      const bool leave = window && ask_to_leave(window->hwnd(), app->config().package.name, site);
      if (leave) held->Accept();
      deferral->Complete();
      // The window may have gone while the box was open.
      if (auto* still = static_cast<WinShellWindow*>(app->window(label)))
        still->view().leave_answered(leave);
    });
    return S_OK;
  }
  if (kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT &&
      kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM &&
      kind != COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT)
    return S_OK;
  const DialogAdmission admission = page_dialogs_->admit(DialogClock::now());
  // Not shown: not accepted, which is Cancel for confirm and OK for an alert.
  if (admission == DialogAdmission::answer_at_once) return S_OK;
  LPWSTR raw_uri = nullptr;
  args->get_Uri(&raw_uri);
  LPWSTR raw_message = nullptr;
  args->get_Message(&raw_message);
  // The engine says which document asks: the program speaks only for the service's pages and
  // its own, and names every other site by its host.
  const LeaveQuestion asker = leave_question(take_text(raw_uri), service_host, false);
  ScriptDialogText text{asker.ask == LeaveAsk::naming_site ? asker.site : std::string(),
                        take_text(raw_message)};
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(&deferral)) || !deferral) return S_OK;
  const bool confirm = kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_CONFIRM;
  const bool prompt = kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_PROMPT;
  LPWSTR raw_default = nullptr;
  if (prompt) args->get_DefaultText(&raw_default);
  const std::string default_text = prompt ? take_text(raw_default) : std::string();
  const bool offer_stop = admission == DialogAdmission::show_with_stop;
  auto guard = page_dialogs_;
  app_.post([app, label, held, deferral, text, confirm, prompt, default_text, offer_stop, guard] {
    auto* window = static_cast<WinShellWindow*>(app->window(label));
    bool stop = false;
    if (prompt) {
      const std::optional<std::string> typed =
          window ? show_page_prompt(window->hwnd(), window->spec().title, text, default_text,
                                    offer_stop, stop)
                 : std::nullopt;
      if (typed) {
        held->put_ResultText(platform::utf16_or_empty(*typed).c_str());
        held->Accept();
      }
    } else if (window && show_page_dialog(window->hwnd(), window->spec().title, text, confirm,
                                          offer_stop, stop)) {
      held->Accept();
    }
    deferral->Complete();
    guard->closed(DialogClock::now(), stop);
  });
  return S_OK;
}

namespace {

PermissionKind permission_kind(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
      return PermissionKind::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
      return PermissionKind::camera;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
      return PermissionKind::geolocation;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
      return PermissionKind::notifications;
    case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ:
      return PermissionKind::clipboard_read;
    case COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES:
      return PermissionKind::midi;
    default:
      return PermissionKind::other;
  }
}

}  // namespace

// The same table as on the other backend: only the service's own top page may have anything,
// and only what its work needs; every other site, frame and sign-in page is refused. The engine
// names the origin that asks; the page shown must be the service's too.
HRESULT WinShellWebView::permission_requested(ICoreWebView2PermissionRequestedEventArgs* args) {
  COREWEBVIEW2_PERMISSION_KIND engine_kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  args->get_PermissionKind(&engine_kind);
  LPWSTR raw = nullptr;
  args->get_Uri(&raw);
  const std::string asker = take_text(raw);
  const std::string& service_host = app_.context().service_host;
  PermissionAsk asked{{permission_kind(engine_kind)}, false};
  asked.from_service_page = window_.spec().opener.empty() &&
                            is_service_page(committed_url_, service_host) &&
                            is_service_page(asker, service_host);
  switch (decide_permission(asked, app_.permission_answers())) {
    case PermissionVerdict::allow:
      args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
      return S_OK;
    case PermissionVerdict::refuse:
      args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
      return S_OK;
    case PermissionVerdict::ask:
      break;
  }
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(&deferral)) || !deferral) {
    args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
    return S_OK;
  }
  ComPtr<ICoreWebView2PermissionRequestedEventArgs> held = args;
  const std::string label = window_.label();
  WinShellApp* app = &app_;
  const std::vector<PermissionKind> kinds = asked.kinds;
  app_.post([app, label, held, deferral, kinds] {
    auto* window = static_cast<WinShellWindow*>(app->window(label));
    const std::string& product = app->config().package.name;
    const bool allow =
        window && ask_permission(window->hwnd(), product, permission_question(product, kinds));
    held->put_State(allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                          : COREWEBVIEW2_PERMISSION_STATE_DENY);
    deferral->Complete();
    // Kept for the next runs too, though its window may have gone meanwhile.
    if (window) app->remember_permission_answer(kinds, allow);
  });
  return S_OK;
}

// A site's HTTP sign-in gets the program's own box, with the same words as on the other backend;
// the engine's own would not say which site asks. The engine gives the address and the header.
HRESULT WinShellWebView::basic_authentication_requested(
    ICoreWebView2BasicAuthenticationRequestedEventArgs* args) {
  if (answer_for(SignInScheme::basic) != SignInAnswer::ask) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  LPWSTR raw_uri = nullptr;
  args->get_Uri(&raw_uri);
  const std::string uri = take_text(raw_uri);
  LPWSTR raw_challenge = nullptr;
  args->get_Challenge(&raw_challenge);
  const std::string realm = realm_of_challenge(take_text(raw_challenge));
  const auto url = parse_url(uri);
  const std::string host = url ? url->host : std::string();
  SignInChallenge challenge;
  challenge.host = host;
  challenge.port = url && url->port ? *url->port : 0;
  challenge.secure = url && url->scheme == "https";
  challenge.realm = realm;
  challenge.retry = uri == last_sign_in_;
  last_sign_in_ = uri;
  const SignInBox text =
      sign_in_box(challenge, app_.context().service_host, app_.config().package.name);
  ComPtr<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(&deferral)) || !deferral) {
    args->put_Cancel(TRUE);
    return S_OK;
  }
  ComPtr<ICoreWebView2BasicAuthenticationRequestedEventArgs> held = args;
  const std::string label = window_.label();
  WinShellApp* app = &app_;
  app_.post([app, label, held, deferral, text] {
    auto* window = static_cast<WinShellWindow*>(app->window(label));
    const std::optional<Credentials> typed =
        window ? ask_sign_in(window->hwnd(), text) : std::nullopt;
    ComPtr<ICoreWebView2BasicAuthenticationResponse> response;
    if (typed && SUCCEEDED(held->get_Response(&response)) && response) {
      response->put_UserName(platform::utf16_or_empty(typed->user).c_str());
      response->put_Password(platform::utf16_or_empty(typed->password).c_str());
    } else {
      held->put_Cancel(TRUE);
    }
    deferral->Complete();
  });
  return S_OK;
}

// A certificate the engine cannot verify is never let through, and never left to the engine's
// own page, which offers to go on anyway: the request is cancelled and the navigation's end
// shows the program's certificate page with its retry.
HRESULT WinShellWebView::server_certificate_error(
    ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
  args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
  LPWSTR raw = nullptr;
  if (SUCCEEDED(args->get_RequestUri(&raw))) {
    const std::string url = take_text(raw);
    for (const auto& navigation : navigations_)
      if (navigation.second == url) certificate_refused_.insert(url);
  }
  return S_OK;
}

bool WinShellWebView::show_stand_in(PageTrouble trouble, const std::string& url,
                                    std::optional<std::chrono::seconds> retry_after) {
  const WindowSpec& spec = window_.spec();
  if (!view_ || !spec.on_page_failure) return false;
  const std::optional<std::string> page = spec.on_page_failure({trouble, url});
  if (!page) return false;
  stand_in_load_ = true;
  if (FAILED(view_->NavigateToString(platform::utf16_or_empty(*page).c_str()))) {
    stand_in_load_ = false;
    return false;
  }
  retry_.stand_in_loading(trouble, url, retry_after);
  return true;
}

}  // namespace orvane::shell::windows
