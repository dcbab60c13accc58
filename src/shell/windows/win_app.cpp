#include "shell/windows/win_app.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/paths.h"
#include "platform/windows/text.h"
#include "shell/bridge_message.h"
#include "shell/core_facilities.h"
#include "shell/main_thread.h"
#include "shell/suffix_list.h"
#include "shell/web_content.h"
#include "shell/windows/win_dialogs.h"
#include "shell/windows/win_reachability.h"
#include "shell/windows/win_variant.h"

namespace orvane::shell::windows {

// The public suffix list the program carries (generated from the build machine's list).
extern const char SUFFIX_LIST_TEXT[];
extern const std::size_t SUFFIX_LIST_SIZE;

namespace {

// The running instance's message-only window: later launches hand their addresses to it, and
// the application's own tasks, timers and answers from other threads arrive through it.
constexpr const wchar_t* INSTANCE_CLASS = L"com.brevonco.orvane.instance";
constexpr UINT WM_ORVANE_TASK = WM_APP + 1;
constexpr UINT WM_ORVANE_REACHED = WM_APP + 2;
// Marks a hand-over of addresses from a later launch, so that nothing else's WM_COPYDATA is
// taken for one; far above any list of addresses a launch carries.
constexpr ULONG_PTR HANDOVER_MARK = 0x4f52564e;
constexpr DWORD HANDOVER_LIMIT = 1u << 20;

std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* folder = nullptr;
  std::optional<std::filesystem::path> result;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder)) && folder)
    result = std::filesystem::path(folder);
  ::CoTaskMemFree(folder);
  return result;
}

// Addresses travel between launches as UTF-8, each ended by a zero byte.
std::string pack(const std::vector<std::string>& addresses) {
  std::string packed;
  for (const std::string& address : addresses) {
    packed += address;
    packed += '\0';
  }
  return packed;
}

std::vector<std::string> unpack(std::string_view packed) {
  std::vector<std::string> addresses;
  while (!packed.empty()) {
    const std::size_t end = packed.find('\0');
    if (end == std::string_view::npos) break;
    addresses.emplace_back(packed.substr(0, end));
    packed.remove_prefix(end + 1);
  }
  return addresses;
}

// Another launch finds the running instance by its window, which may take a moment to exist
// after the instance has claimed its name; it then hands over its addresses and lets the
// instance come to the front.
bool hand_to_running_instance(const std::vector<std::string>& addresses) {
  HWND running = nullptr;
  for (int attempt = 0; attempt < 100 && !running; ++attempt) {
    running = ::FindWindowExW(HWND_MESSAGE, nullptr, INSTANCE_CLASS, nullptr);
    if (!running) ::Sleep(50);
  }
  if (!running) return false;
  DWORD process = 0;
  ::GetWindowThreadProcessId(running, &process);
  // This launch was started by the user, so it may give the foreground away: to the instance.
  ::AllowSetForegroundWindow(process);
  const std::string packed = pack(addresses);
  COPYDATASTRUCT data{};
  data.dwData = HANDOVER_MARK;
  data.cbData = static_cast<DWORD>(packed.size());
  data.lpData = const_cast<char*>(packed.data());
  DWORD_PTR answer = 0;
  return ::SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                               SMTO_ABORTIFHUNG, 10000, &answer) != 0;
}

}  // namespace

WinShellApp::WinShellApp(AppDescription description, AppContext context)
    : description_(std::move(description)),
      context_(std::move(context)),
      core_plugins_(make_core_plugins()),
      bridge_key_(random_key()) {}

WinShellApp::~WinShellApp() {
  windows_.clear();
  environment_.Reset();
  if (instance_window_) ::DestroyWindow(instance_window_);
}

int WinShellApp::run(std::vector<std::string> addresses) {
  assert_main_thread();
  // The identifier that the installer's Start-menu shortcut carries too: the taskbar then groups
  // the window with that entry, and toasts show under the program's name. Set before any window
  // exists, as Windows reads it when a window first appears; without it only the grouping by
  // executable is lost, so a failure is not worth stopping for.
  (void)::SetCurrentProcessExplicitAppUserModelID(
      platform::utf16_or_empty(context_.config.identifier).c_str());
  // One instance per user session: a later launch hands its addresses to the running one, or
  // brings it to the front, and never loads or saves the window state itself.
  const std::wstring name =
      L"Local\\" + platform::utf16_or_empty(context_.config.identifier) + L".instance";
  HANDLE instance = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (instance && ::GetLastError() == ERROR_ALREADY_EXISTS) {
    ::CloseHandle(instance);
    if (hand_to_running_instance(addresses)) return 0;
    std::fprintf(stderr, "error while running ORVANE: the running instance does not answer\n");
    return EXIT_FAILURE;
  }
  if (!make_instance_window() || !WinShellWindow::register_class(::GetModuleHandleW(nullptr))) {
    std::fprintf(stderr, "error while running ORVANE: cannot create a window\n");
    return EXIT_FAILURE;
  }

  for (auto& plugin : description_.plugins) plugin->on_app_start(*this);
  // The setup runs once the loop is ready, as the first thing it does.
  post([this, addresses = std::move(addresses)]() mutable { set_up(std::move(addresses)); });
  const int status = loop();
  if (!ends_without_saving_)
    for (auto& plugin : description_.plugins) plugin->on_app_exit(*this);
  if (instance) ::CloseHandle(instance);
  return status;
}

int WinShellApp::loop() {
  MSG msg{};
  int result = 0;
  while ((result = ::GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    // The menu's shortcuts, while the window itself (not the engine's window, which reports its
    // own keys) has the focus.
    WinShellWindow* main = main_window();
    if (main && main->hwnd() && main->menu() && main->menu()->accelerators() &&
        (msg.hwnd == main->hwnd() || ::IsChild(main->hwnd(), msg.hwnd)) &&
        ::TranslateAcceleratorW(main->hwnd(), main->menu()->accelerators(), &msg))
      continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return result < 0 ? EXIT_FAILURE : static_cast<int>(msg.wParam);
}

bool WinShellApp::make_instance_window() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = instance_procedure;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = INSTANCE_CLASS;
  if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return false;
  instance_window_ = ::CreateWindowExW(0, INSTANCE_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       ::GetModuleHandleW(nullptr), this);
  return instance_window_ != nullptr;
}

LRESULT CALLBACK WinShellApp::instance_procedure(HWND hwnd, UINT message, WPARAM wparam,
                                                 LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    static_cast<WinShellApp*>(create->lpCreateParams)->instance_window_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<WinShellApp*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  return self->instance_message(message, wparam, lparam);
}

LRESULT WinShellApp::instance_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ORVANE_TASK: {
      std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
      (*task)();
      return 0;
    }
    case WM_TIMER: {
      ::KillTimer(instance_window_, wparam);
      auto it = timers_.find(wparam);
      if (it == timers_.end()) return 0;
      auto task = std::move(it->second);
      timers_.erase(it);
      task(*this);
      return 0;
    }
    case WM_ORVANE_REACHED: {
      auto it = checks_.find(static_cast<std::uint64_t>(wparam));
      if (it == checks_.end()) return 0;
      auto done = std::move(it->second);
      checks_.erase(it);
      done(*this, lparam != 0);
      return 0;
    }
    case WM_COPYDATA: {
      // Another launch's addresses, untrusted text, read again by the program before any is used.
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      if (!data || data->dwData != HANDOVER_MARK || data->cbData > HANDOVER_LIMIT) return FALSE;
      std::vector<std::string> addresses =
          unpack(std::string_view(static_cast<const char*>(data->lpData), data->cbData));
      // Answered after the sender has been let go: the program may show a dialog.
      post([this, addresses = std::move(addresses)] {
        raise_main_window();
        if (!addresses.empty()) open(addresses);
      });
      return TRUE;
    }
    default:
      return ::DefWindowProcW(instance_window_, message, wparam, lparam);
  }
}

void WinShellApp::post(std::function<void()> task) {
  auto* queued = new std::function<void()>(std::move(task));
  if (!instance_window_ ||
      !::PostMessageW(instance_window_, WM_ORVANE_TASK, 0, reinterpret_cast<LPARAM>(queued)))
    delete queued;
}

void WinShellApp::set_up(std::vector<std::string> addresses) {
  if (description_.setup) {
    setting_up_ = true;
    Result<void> result = description_.setup(*this);
    setting_up_ = false;
    if (!result) return fail_start_up(result.error().message);
  }
  for (auto& [label, window] : windows_) window->show_if_held_back();
  if (!addresses.empty()) open(addresses);
}

void WinShellApp::open(const std::vector<std::string>& addresses) {
  if (description_.open)
    description_.open(*this, addresses);
  else
    raise_main_window();
}

void WinShellApp::raise_main_window() {
  WinShellWindow* main = main_window();
  if (!main || !main->hwnd()) return;
  (void)main->show_and_focus();
}

WinShellWindow* WinShellApp::main_window() {
  // The window no page opened: a child window may come first in the labels' order.
  for (auto& [label, window] : windows_)
    if (!opened_by_page(window->spec())) return window.get();
  return nullptr;
}

Window* WinShellApp::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() || !it->second->created() ? nullptr : it->second.get();
}

std::vector<std::string> WinShellApp::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

Plugin* WinShellApp::plugin(std::string_view name) {
  for (auto& p : description_.plugins)
    if (p->name() == name) return p.get();
  for (auto& p : core_plugins_)
    if (p->name() == name) return p.get();
  return nullptr;
}

std::optional<std::filesystem::path> WinShellApp::user_folder(UserFolder folder) const {
  switch (folder) {
    case UserFolder::downloads:
      return known_folder(FOLDERID_Downloads);
    case UserFolder::roaming_data:
      return known_folder(FOLDERID_RoamingAppData);
    case UserFolder::local_data:
      return known_folder(FOLDERID_LocalAppData);
  }
  return std::nullopt;
}

Result<Window*> WinShellApp::create_window(WindowSpec spec) {
  if (windows_.count(spec.label)) return Error{"a window labelled " + spec.label + " exists"};
  const std::string label = spec.label;
  auto made = std::make_unique<WinShellWindow>(*this, std::move(spec));
  if (!made->created()) return Error{"cannot create the window " + label};
  WinShellWindow& created = *made;
  windows_.emplace(label, std::move(made));
  // A sign-in popup carries no menu.
  if (has_menu_ && created.spec().opener.empty())
    created.attach_menu(std::make_unique<WinMenu>(menu_));
  if (const auto& start = created.spec().start) (void)created.view().load(*start);
  // The facilities may restore a remembered geometry before the window first appears, so that
  // it never flashes at a default place; a window is shown in any case.
  for (auto& plugin : description_.plugins) plugin->on_window_created(*this, created);
  if (created.hwnd() && !::IsWindowVisible(created.hwnd())) (void)created.show_and_focus();
  // The engine comes up after the window is on screen, in the loop's next turn.
  post([this, label] {
    if (auto* window = static_cast<WinShellWindow*>(this->window(label))) web_view_needed(*window);
  });
  return static_cast<Window*>(&created);
}

// A firm on Microsoft Entra ID whose Conditional Access asks for a compliant device can only be
// signed in to with the Windows account, which the engine then presents to Microsoft's sign-in
// pages. It is on when Microsoft's sign-in host is one the window may show, unless the build
// turned it off.
bool WinShellApp::windows_account_sign_in() const {
  return context_.windows_account_sign_in &&
         is_listed_host("login.microsoftonline.com", context_.sign_in_hosts);
}

void WinShellApp::web_view_needed(WinShellWindow& window) {
  switch (engine_) {
    case Engine::ready:
      window.view().create(environment_.Get());
      return;
    case Engine::starting:
    case Engine::unavailable:
      return;
    case Engine::not_started:
      start_environment();
      return;
  }
}

void WinShellApp::start_environment() {
  engine_ = Engine::starting;
  auto loader = load_webview2_loader();
  if (!loader) return web_view_unavailable({EngineTrouble::loader_damaged, loader.error().message});
  auto runtime = installed_runtime(*loader);
  if (!runtime)
    return web_view_unavailable({EngineTrouble::runtime_missing, runtime.error().message});

  // The browsing profile, in the local (not roaming) application data of the identifier. Only
  // now, with a runtime to use it, is anything written.
  std::filesystem::path profile;
  if (auto local = user_folder(UserFolder::local_data))
    profile = *local / std::filesystem::path(platform::utf16_or_empty(context_.config.identifier));
  std::error_code error;
  if (profile.empty() || (std::filesystem::create_directories(profile, error), error))
    return web_view_unavailable(
        {EngineTrouble::profile_denied,
         "cannot create " + platform::path_to_utf8(profile) + ": " + error.message()});
  using Completed = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                            ICoreWebView2Environment*>;
  // The application outlives the engine's answer: it ends only after the loop, which is where
  // the answer arrives.
  const HRESULT started = loader->create_environment(
      nullptr, profile.c_str(),
      make_environment_options(platform::utf16_or_empty(LOCAL_SCHEME), windows_account_sign_in())
          .Get(),
      Completed::make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                      [this](HRESULT result, ICoreWebView2Environment* environment) {
                        if (FAILED(result) || !environment) {
                          const EngineFailure failure =
                              engine_failure(FAILED(result) ? result : E_POINTER);
                          post([this, failure] { web_view_unavailable(failure); });
                          return S_OK;
                        }
                        ComPtr<ICoreWebView2Environment> made = environment;
                        post([this, made] { environment_ready(made); });
                        return S_OK;
                      })
          .Get());
  if (FAILED(started)) web_view_unavailable(engine_failure(started));
}

void WinShellApp::environment_ready(ComPtr<ICoreWebView2Environment> environment) {
  if (engine_ != Engine::starting) return;
  engine_ = Engine::ready;
  environment_ = std::move(environment);
  for (auto& [label, window] : windows_)
    if (window->created()) window->view().create(environment_.Get());
}

void WinShellApp::engine_lost() {
  if (engine_ != Engine::ready) return;
  engine_ = Engine::not_started;
  for (auto& [label, window] : windows_)
    if (window->created()) window->view().engine_lost();
  environment_.Reset();
  start_environment();
}

void WinShellApp::web_view_unavailable(const EngineFailure& failure) {
  if (engine_ == Engine::unavailable) return;
  engine_ = Engine::unavailable;
  if (variant::runs_without_web_view) {
    std::fprintf(stderr, "web view unavailable: %s\n", failure.code.c_str());
    std::fflush(stderr);
    return;
  }
  WinShellWindow* main = main_window();
  show_engine_failure(
      main ? main->hwnd() : nullptr, context_.config,
      engine_failure_message(context_.config.package.name, failure.trouble, failure.code));
  std::fprintf(stderr, "error while running ORVANE: %s\n", failure.code.c_str());
  // Nothing of this run is worth remembering: the window never showed a page.
  ends_without_saving_ = true;
  exit(EXIT_FAILURE);
}

void WinShellApp::fail_start_up(const std::string& reason) {
  const std::string text = "error while running ORVANE: " + reason;
  std::fprintf(stderr, "%s\n", text.c_str());
  // A program without a console: the user reads it in a box, not on a terminal.
  MessageDialogSpec spec;
  spec.message = text;
  spec.kind = "error";
  WinShellWindow* main = main_window();
  (void)show_message_box(main ? main->hwnd() : nullptr, context_.config.package.name, spec);
  ends_without_saving_ = true;
  exit(EXIT_FAILURE);
}

void WinShellApp::window_event(WinShellWindow& window, const WindowEvent& event) {
  for (auto& plugin : description_.plugins) plugin->on_window_event(*this, window, event);
}

void WinShellApp::page_address(WinShellWindow& window, std::string_view url) {
  for (auto& plugin : description_.plugins) plugin->on_page_address(*this, window, url);
}

void WinShellApp::window_destroyed(WinShellWindow& window) {
  window_event(window, WindowEvent{WindowEvent::Kind::destroyed, {}, {}});
  auto it = windows_.find(window.label());
  if (it == windows_.end()) return;
  // The window procedure is still on the stack: the object goes in the loop's next turn.
  WinShellWindow* released = it->second.release();
  windows_.erase(it);
  post([released] { delete released; });
  // The application ends with its last window.
  if (windows_.empty()) exit(0);
}

void WinShellApp::menu_command(UINT id) {
  WinShellWindow* main = main_window();
  const WinMenu* menu = main ? main->menu() : nullptr;
  const MenuCommand* command = menu ? menu->command(id) : nullptr;
  if (!command || !command->enabled) return;
  if (command->standard) {
    main->perform(command->kind);
    return;
  }
  if (variant::logs_menu_commands) {
    std::fprintf(stderr, "menu command: %s\n", command->id.c_str());
    std::fflush(stderr);
  }
  // A copy: the handler may replace the menu, and the command with it.
  const std::string item = command->id;
  if (description_.menu_listener) description_.menu_listener(*this, item);
}

Result<void> WinShellApp::set_menu(std::vector<MenuEntry> menu_bar) {
  menu_ = std::move(menu_bar);
  has_menu_ = true;
  // The application menu goes to every window that has no menu of its own.
  for (auto& [label, window] : windows_)
    if (window->created()) window->attach_menu(std::make_unique<WinMenu>(menu_));
  return {};
}

// Read on the first page that is not the service's, not at start.
std::optional<std::string> WinShellApp::registrable_domain(std::string_view host) const {
  static const SuffixList list =
      SuffixList::parse(std::string_view(SUFFIX_LIST_TEXT, SUFFIX_LIST_SIZE));
  const SuffixList::Answer found = list.lookup(host);
  return shell::registrable_domain(host, found.answer, found.domain);
}

Result<void> WinShellApp::open_url(std::string_view url) {
  const auto target = platform::utf16_from_utf8(url);
  if (!target || target->empty()) return Error{"cannot open an address that is not UTF-8"};
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", target->c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return Error{"cannot open " + std::string(url)};
  return {};
}

void WinShellApp::show_message(Window* parent, MessageDialogSpec spec,
                               std::function<void(std::string)> done) {
  const std::string label = parent ? parent->label() : std::string();
  const std::string title = spec.title.empty() ? context_.config.package.name : spec.title;
  // Never inside the engine's event: the box runs a loop of its own.
  post([this, label, title, spec = std::move(spec), done = std::move(done)] {
    auto* owner = label.empty() ? nullptr : static_cast<WinShellWindow*>(window(label));
    done(show_message_box(owner ? owner->hwnd() : nullptr, title, spec));
  });
}

void WinShellApp::show_file_dialog(
    Window*, FileDialogSpec, std::function<void(std::optional<std::vector<std::string>>)> done) {
  // The program itself never opens one, and its pages' calls are answered as cancelled.
  post([done = std::move(done)] { done(std::nullopt); });
}

Result<void> WinShellApp::reveal_item(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error || !std::filesystem::exists(absolute, error))
    return Error{"no such file: " + platform::path_to_utf8(path)};
  PIDLIST_ABSOLUTE item = ::ILCreateFromPathW(absolute.c_str());
  if (!item) return Error{"cannot name " + platform::path_to_utf8(absolute)};
  const HRESULT shown = ::SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
  ::ILFree(item);
  if (FAILED(shown)) return Error{"cannot show " + platform::path_to_utf8(absolute)};
  return {};
}

void WinShellApp::send_notification(const Notification& notification) {
  if (!notices_)
    notices_ = std::make_unique<TrayNotices>([this](const Notification::Button& button) {
      const std::filesystem::path path = platform::path_from_utf8(button.path);
      if (button.action == Notification::Button::Action::reveal_file) {
        (void)reveal_item(path);
        return;
      }
      // The file itself, in the program the user opens such files with.
      ::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    });
  notices_->show(notification);
}

void WinShellApp::exit(int status) {
  ::PostQuitMessage(status);
}

void WinShellApp::run_later(std::chrono::milliseconds delay, std::function<void(App&)> task) {
  const UINT_PTR id = next_timer_++;
  const auto ms = static_cast<UINT>(std::clamp<std::int64_t>(delay.count(), 0, 0x7fffffff));
  if (::SetTimer(instance_window_, id, ms, nullptr)) timers_.emplace(id, std::move(task));
}

void WinShellApp::check_reachable(std::string_view host, std::uint16_t port,
                                  std::chrono::milliseconds timeout,
                                  std::function<void(App&, bool)> done) {
  const std::uint64_t id = next_check_++;
  checks_.emplace(id, std::move(done));
  // The answer comes back as a message to the instance window; should the loop have ended by
  // then, the message is simply never read.
  std::thread([window = instance_window_, id, host = std::string(host), port, timeout] {
    const bool reached = tcp_reachable(host, port, timeout);
    ::PostMessageW(window, WM_ORVANE_REACHED, static_cast<WPARAM>(id), reached ? 1 : 0);
  }).detach();
}

Result<int> run_app_impl(AppDescription description, AppContext context,
                         std::vector<std::string> addresses) {
  // Geometry is remembered in physical pixels, which needs a process that sees them.
  ::SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  // The engine's objects live in a single-threaded apartment, the main thread's.
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
    return Error{"cannot initialise COM"};
  int status = 0;
  {
    WinShellApp app(std::move(description), std::move(context));
    status = app.run(std::move(addresses));
  }
  ::CoUninitialize();
  return status;
}

}  // namespace orvane::shell::windows

namespace orvane::shell {

Result<int> run_app(AppDescription description, AppContext context,
                    std::vector<std::string> addresses) {
  return windows::run_app_impl(std::move(description), std::move(context), std::move(addresses));
}

// Through the Windows Imaging Component, which every Windows has.
Result<Image> decode_png(const std::uint8_t* data, std::size_t size) {
  using windows::ComPtr;
  if (size > 0xffffffffu) return Error{"image too large"};
  const bool initialised = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  Result<Image> result = Error{"cannot decode the image"};
  {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    UINT width = 0, height = 0;
    if (SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&factory))) &&
        SUCCEEDED(factory->CreateStream(&stream)) &&
        SUCCEEDED(
            stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size))) &&
        SUCCEEDED(factory->CreateDecoderFromStream(stream.Get(), nullptr,
                                                   WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) &&
        SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppRGBA,
                                        WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(converter->GetSize(&width, &height)) && width > 0 && height > 0 &&
        width <= 4096 && height <= 4096) {
      Image image;
      image.width = width;
      image.height = height;
      image.rgba.resize(std::size_t{width} * height * 4);
      if (SUCCEEDED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.rgba.size()),
                                          image.rgba.data())))
        result = std::move(image);
    }
  }
  if (initialised) ::CoUninitialize();
  return result;
}

}  // namespace orvane::shell
