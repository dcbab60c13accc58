#include "shell/windows/win_window.h"

#include <shellscalingapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/windows/text.h"
#include "shell/windows/win_app.h"
#include "shell/windows/win_desktop.h"
#include "shell/windows/win_dialogs.h"
#include "shell/windows/win_session.h"
#include "shell/windows/win_variant.h"

namespace orvane::shell::windows {

namespace {

// At 96 DPI one logical pixel is one physical pixel, so dividing a DPI by this gives the scale:
// 144 / 96 = 1.5.
constexpr UINT DEFAULT_DPI = 96;
constexpr DWORD DECORATED_STYLE = WS_OVERLAPPEDWINDOW;
// WS_THICKFRAME stays, so a window without a title bar can still be resized by its edges.
// WS_CAPTION is missing, which is what is_decorated() looks for.
constexpr DWORD UNDECORATED_STYLE = WS_POPUP | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

Error closed() {
  return Error{"the window is closed"};
}

// Rounds to the nearest whole pixel: 801 logical pixels at 120 DPI are 1001.25, which gives 1001.
LONG physical(double logical, UINT dpi) {
  return static_cast<LONG>(std::lround(logical * dpi / DEFAULT_DPI));
}

// `size` made no larger than the work area of the monitor `window` is on; `fallback` says which
// monitor counts when the window is on none.
SIZE within_work_area(HWND window, DWORD fallback, SIZE size) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ::GetMonitorInfoW(::MonitorFromWindow(window, fallback), &info);
  // Width and height are limited apart, so a size too tall for the work area keeps its width. The
  // work area leaves out the taskbar.
  return {std::min(size.cx, info.rcWork.right - info.rcWork.left),
          std::min(size.cy, info.rcWork.bottom - info.rcWork.top)};
}

Monitor to_monitor(HMONITOR handle) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  // A monitor can be unplugged between being listed and being asked about; its entry is then a
  // default Monitor.
  if (!::GetMonitorInfoW(handle, &info)) return {};
  UINT dpi_x = DEFAULT_DPI, dpi_y = DEFAULT_DPI;
  // Only the horizontal DPI is used, as Windows reports the same value for both axes. When the
  // call fails the monitor counts as 96 DPI, a scale of 1.
  if (FAILED(::GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = DEFAULT_DPI;
  const RECT& r = info.rcMonitor;
  return Monitor({r.left, r.top},
                 {static_cast<std::uint32_t>(std::max<LONG>(r.right - r.left, 0)),
                  static_cast<std::uint32_t>(std::max<LONG>(r.bottom - r.top, 0))},
                 platform::utf8_from_utf16(info.szDevice), double(dpi_x) / DEFAULT_DPI);
}

// The menu as Windows holds it: each item's text (with its mnemonic and shortcut), whether it
// is greyed out, and its submenu.
Json read_menu(HMENU menu) {
  Json items = Json::array();
  // For an invalid menu the count is -1, so the loop does not run and the result is an empty
  // array.
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    // One less than the buffer holds, so the zero that ends the text always has room; a longer
    // text is cut.
    info.cch = 255;
    // An item that cannot be read is left out, so an index in the result need not be the item's
    // position in the menu.
    if (!::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if (info.fType & MFT_SEPARATOR) {
      items.push_back({{"separator", true}});
      continue;
    }
    Json item = {{"text", platform::utf8_from_utf16(text)},
                 {"enabled", (info.fState & MFS_DISABLED) == 0}};
    // Submenus are read the same way to any depth; an item without one has no "items" key.
    if (info.hSubMenu) item["items"] = read_menu(info.hSubMenu);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

bool WinShellWindow::register_class(HINSTANCE instance) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  // The icon group of the executable, at the sizes Windows wants for the title bar and the
  // task switcher.
  window_class.hIcon = static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(32512), IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                   ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  window_class.hIconSm = static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(32512), IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                   ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // A system colour given in place of a brush must be its index plus one, so that no colour reads
  // as a null brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = WINDOW_CLASS;
  // A class that is already registered counts as success, so calling this again does no harm.
  return ::RegisterClassExW(&window_class) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

WinShellWindow::WinShellWindow(WinShellApp& app, WindowSpec spec)
    : app_(app), spec_(std::move(spec)), view_(app, *this) {
  const std::wstring title = platform::utf16_or_empty(spec_.title);
  // Hidden until the facilities have placed it, so that it never shows at a default place.
  // A sign-in popup is owned by its opener's window: above it, and gone with it.
  HWND owner = nullptr;
  if (!spec_.opener.empty())
    if (auto* opener = static_cast<WinShellWindow*>(app_.window(spec_.opener)))
      owner = opener->hwnd_;
  hwnd_ = ::CreateWindowExW(0, WINDOW_CLASS, title.c_str(), DECORATED_STYLE, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                            ::GetModuleHandleW(nullptr), this);
  if (!hwnd_) return;
  // The first size is in logical pixels, at the scale of the monitor the window opens on, but
  // never larger than that monitor's work area.
  const SIZE outer = within_work_area(
      hwnd_, MONITOR_DEFAULTTOPRIMARY,
      outer_for_client({physical(spec_.inner_width, dpi()), physical(spec_.inner_height, dpi())}));
  ::SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  follow_the_apps_mode();
}

WinShellWindow::~WinShellWindow() {
  view_.close();
  if (hwnd_) {
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    ::DestroyWindow(std::exchange(hwnd_, nullptr));
  }
  if (bar_font_) ::DeleteObject(bar_font_);
}

UINT WinShellWindow::dpi() const {
  const UINT value = hwnd_ ? ::GetDpiForWindow(hwnd_) : 0;
  // GetDpiForWindow answers 0 on failure, and a DPI of 0 would turn every converted size into 0.
  return value ? value : DEFAULT_DPI;
}

DWORD WinShellWindow::style() const {
  return static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE));
}

// AdjustWindowRectExForDpi moves the edges outwards from a client area at 0,0, so left and top
// turn negative. An 800 x 600 client that becomes (-8, -51, 808, 608) gives 816 x 659. The call
// counts the menu bar as a single row, even where a narrow window wraps it.
SIZE WinShellWindow::outer_for_client(SIZE client) const {
  RECT rect{0, 0, client.cx, client.cy};
  const DWORD ex_style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  ::AdjustWindowRectExForDpi(&rect, style(), ::GetMenu(hwnd_) != nullptr, ex_style, dpi());
  return {rect.right - rect.left, rect.bottom - rect.top};
}

void WinShellWindow::attach_menu(std::unique_ptr<WinMenu> menu) {
  if (!hwnd_) return;
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  // A maximised, minimised or full-screen window takes its size from that state, and setting
  // another here would break it.
  const bool keep_size = !::IsZoomed(hwnd_) && !::IsIconic(hwnd_) && !fullscreen_;
  HMENU old = ::GetMenu(hwnd_);
  ::SetMenu(hwnd_, menu->bar());
  // A menu that is set on a window is destroyed by Windows together with that window, so the
  // WinMenu has to learn that its bar has been handed over.
  menu->given_to_window();
  // SetMenu only detaches the former bar and leaves destroying it to the caller. This comes after
  // the new bar is in place, so the window never refers to a destroyed menu.
  if (old) ::DestroyMenu(old);
  menu_ = std::move(menu);
  // The menu bar takes its height from the frame, not from the page: the remembered client size
  // stays what it was, and so does the one written at exit.
  if (keep_size)
    (void)set_inner_size(
        {static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom)});
}

std::string WinShellWindow::title() const {
  if (!hwnd_) return "";
  const int length = ::GetWindowTextLengthW(hwnd_);
  // The extra character is for the terminating zero that GetWindowTextW writes. The reported
  // length may exceed the real one, so the text is cut afterwards to what was copied.
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  const int copied = ::GetWindowTextW(hwnd_, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return platform::utf8_from_utf16(text);
}

Result<PhysicalSize> WinShellWindow::inner_size() const {
  if (!hwnd_) return closed();
  RECT client{};
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  if (!::GetClientRect(hwnd_, &client)) return Error{"cannot read the window's size"};
  return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(client.right, 0)),
                      static_cast<std::uint32_t>(std::max<LONG>(client.bottom, 0))};
}

Result<PhysicalPosition> WinShellWindow::outer_position() const {
  if (!hwnd_) return closed();
  RECT rect{};
  if (!::GetWindowRect(hwnd_, &rect)) return Error{"cannot read the window's place"};
  return PhysicalPosition{rect.left, rect.top};
}

Result<bool> WinShellWindow::is_maximized() const {
  if (!hwnd_) return closed();
  // A maximize() asked for while the window is hidden only takes effect when it is shown, but
  // already counts here.
  return ::IsZoomed(hwnd_) != 0 || (maximize_on_show_ && !::IsWindowVisible(hwnd_));
}

Result<bool> WinShellWindow::is_minimized() const {
  if (!hwnd_) return closed();
  return ::IsIconic(hwnd_) != 0;
}

Result<bool> WinShellWindow::is_visible() const {
  if (!hwnd_) return closed();
  return ::IsWindowVisible(hwnd_) != 0;
}

Result<bool> WinShellWindow::is_decorated() const {
  if (!hwnd_) return closed();
  // In full screen the live style is a bare popup, so the answer comes from the style that will be
  // restored.
  const LONG_PTR frame = fullscreen_ ? style_before_fullscreen_ : LONG_PTR(style());
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME. Both must be set, as a border alone
  // is no title bar.
  return (frame & WS_CAPTION) == WS_CAPTION;
}

Result<bool> WinShellWindow::is_fullscreen() const {
  if (!hwnd_) return closed();
  return fullscreen_;
}

Result<bool> WinShellWindow::is_page_fullscreen() const {
  if (!hwnd_) return closed();
  return false;
}

Result<std::vector<Monitor>> WinShellWindow::available_monitors() const {
  if (!hwnd_) return closed();
  // EnumDisplayMonitors calls back before it returns, so handing it a pointer to this local vector
  // is sound.
  std::vector<HMONITOR> handles;
  ::EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&handles));
  std::vector<Monitor> monitors;
  for (HMONITOR handle : handles) monitors.push_back(to_monitor(handle));
  return monitors;
}

Result<PhysicalPosition> WinShellWindow::inner_position() const {
  if (!hwnd_) return closed();
  POINT origin{0, 0};
  ::ClientToScreen(hwnd_, &origin);
  return PhysicalPosition{origin.x, origin.y};
}

Result<PhysicalSize> WinShellWindow::outer_size() const {
  if (!hwnd_) return closed();
  RECT rect{};
  ::GetWindowRect(hwnd_, &rect);
  return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(rect.right - rect.left, 0)),
                      static_cast<std::uint32_t>(std::max<LONG>(rect.bottom - rect.top, 0))};
}

Result<double> WinShellWindow::scale_factor() const {
  if (!hwnd_) return closed();
  return double(dpi()) / DEFAULT_DPI;
}

Result<bool> WinShellWindow::is_focused() const {
  if (!hwnd_) return closed();
  // The foreground window is a top-level one, so this stays true while the keyboard focus is in
  // the page, a child of this window.
  return ::GetForegroundWindow() == hwnd_;
}

Result<bool> WinShellWindow::is_resizable() const {
  if (!hwnd_) return closed();
  return (style() & WS_THICKFRAME) != 0;
}

Result<bool> WinShellWindow::is_always_on_top() const {
  if (!hwnd_) return closed();
  return (::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

Result<std::optional<Monitor>> WinShellWindow::current_monitor() const {
  if (!hwnd_) return closed();
  // A window moved off every monitor gives an empty optional, which is not an error.
  HMONITOR monitor = ::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONULL);
  if (!monitor) return std::optional<Monitor>();
  return std::optional<Monitor>(to_monitor(monitor));
}

Result<std::optional<Monitor>> WinShellWindow::primary_monitor() const {
  if (!hwnd_) return closed();
  // The primary monitor holds the origin of the screen coordinates, so the point 0,0 finds it.
  HMONITOR monitor = ::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!monitor) return std::optional<Monitor>();
  return std::optional<Monitor>(to_monitor(monitor));
}

Result<PhysicalPosition> WinShellWindow::cursor_position() const {
  if (!hwnd_) return closed();
  POINT point{};
  if (!::GetCursorPos(&point)) return Error{"no pointer"};
  return PhysicalPosition{point.x, point.y};
}

Result<std::string> WinShellWindow::theme() const {
  if (!hwnd_) return closed();
  return std::string(apps_use_dark_mode() ? "dark" : "light");
}

Result<void> WinShellWindow::toggle_maximize() {
  if (!hwnd_) return closed();
  ::ShowWindow(hwnd_, ::IsZoomed(hwnd_) ? SW_RESTORE : SW_MAXIMIZE);
  return {};
}

Result<void> WinShellWindow::set_decorated(bool decorated) {
  if (!hwnd_) return closed();
  if (fullscreen_) {
    // Only the saved style changes, so the window keeps covering the screen and takes the new
    // frame when full screen ends.
    style_before_fullscreen_ = decorated ? DECORATED_STYLE : UNDECORATED_STYLE;
    return {};
  }
  // The style is replaced as a whole, so the visible bit has to be carried over or a shown window
  // would be marked hidden. The SetWindowPos call then makes Windows recompute the frame, which a
  // change of style alone does not do.
  const LONG_PTR visible = style() & WS_VISIBLE;
  ::SetWindowLongPtrW(hwnd_, GWL_STYLE,
                      LONG_PTR(decorated ? DECORATED_STYLE : UNDECORATED_STYLE) | visible);
  ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return {};
}

Result<void> WinShellWindow::set_outer_position(PhysicalPosition position) {
  if (!hwnd_) return closed();
  if (!::SetWindowPos(hwnd_, nullptr, position.x, position.y, 0, 0,
                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
    return Error{"cannot move the window"};
  return {};
}

Result<void> WinShellWindow::set_inner_size(PhysicalSize size) {
  if (!hwnd_) return closed();
  // The upper limit is the largest LONG, 2147483647; anything above it would turn negative in the
  // cast below.
  if (size.width < 1 || size.height < 1 || size.width > 0x7fffffff || size.height > 0x7fffffff)
    return Error{"invalid window size"};
  const SIZE outer =
      outer_for_client({static_cast<LONG>(size.width), static_cast<LONG>(size.height)});
  if (!::SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy,
                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
    return Error{"cannot resize the window"};
  return {};
}

Result<void> WinShellWindow::maximize() {
  if (!hwnd_) return closed();
  // Maximising a hidden window would show it; the visibility of the window is decided apart.
  if (!::IsWindowVisible(hwnd_))
    maximize_on_show_ = true;
  else
    ::ShowWindow(hwnd_, SW_MAXIMIZE);
  return {};
}

Result<void> WinShellWindow::set_fullscreen(bool fullscreen) {
  if (!hwnd_) return closed();
  // Entering twice would save the full-screen style and placement as the ones to return to, and
  // leaving twice would restore a stale placement.
  if (fullscreen == fullscreen_) return {};
  if (fullscreen) {
    // GetWindowPlacement and SetWindowPlacement need the length filled in beforehand.
    placement_before_fullscreen_.length = sizeof placement_before_fullscreen_;
    ::GetWindowPlacement(hwnd_, &placement_before_fullscreen_);
    // Visibility is not saved: leaving full screen takes the bit from the window as it is then,
    // which may have been hidden or shown meanwhile.
    style_before_fullscreen_ = style() & ~LONG_PTR(WS_VISIBLE);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info);
    // Set before the window changes, because SetWindowPos sends WM_SIZE at once and a hook told of
    // the new size may ask is_fullscreen().
    fullscreen_ = true;
    ::SetWindowLongPtrW(hwnd_, GWL_STYLE, WS_POPUP | (style() & WS_VISIBLE));
    // The whole monitor and not its work area, so that the window covers the taskbar too.
    const RECT& m = info.rcMonitor;
    ::SetWindowPos(hwnd_, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                   SWP_NOACTIVATE | SWP_FRAMECHANGED);
  } else {
    // The style goes back before the placement, so that the restored rectangle applies to a window
    // that has its frame again.
    fullscreen_ = false;
    ::SetWindowLongPtrW(hwnd_, GWL_STYLE, style_before_fullscreen_ | (style() & WS_VISIBLE));
    ::SetWindowPlacement(hwnd_, &placement_before_fullscreen_);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  return {};
}

Result<void> WinShellWindow::show_and_focus() {
  if (!hwnd_) return closed();
  if (app_.holds_windows_back()) {
    // The request counts as done and is kept for show_if_held_back().
    held_back_ = true;
    return {};
  }
  if (::IsIconic(hwnd_)) {
    ::ShowWindow(hwnd_, SW_RESTORE);
  } else if (std::exchange(maximize_on_show_, false)) {
    // Shown maximised through its placement, which keeps the size and place it had as the ones
    // it returns to.
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ::GetWindowPlacement(hwnd_, &placement);
    placement.showCmd = SW_SHOWMAXIMIZED;
    ::SetWindowPlacement(hwnd_, &placement);
  } else {
    ::ShowWindow(hwnd_, SW_SHOW);
  }
  ::SetForegroundWindow(hwnd_);
  // The foreground window alone does not give the page the keyboard, so the focus is passed on to
  // the view.
  view_.focus();
  return {};
}

void WinShellWindow::show_if_held_back() {
  // The flag is cleared before the call, so that show_and_focus() can set it again if the app is
  // still holding windows back.
  if (std::exchange(held_back_, false)) (void)show_and_focus();
}

// Posted and not sent: the caller returns before WM_CLOSE is handled, so the window is not
// destroyed in the middle of a menu command or a script's call.
Result<void> WinShellWindow::close() {
  if (!hwnd_) return closed();
  ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  return {};
}

void WinShellWindow::perform(StandardItem kind) {
  if (!hwnd_) return;
  switch (kind) {
    case StandardItem::about:
      show_about(hwnd_, app_.config());
      break;
    case StandardItem::hide:
      ::ShowWindow(hwnd_, SW_HIDE);
      break;
    // Both come down to closing this window, through the same WM_CLOSE path as its close button.
    case StandardItem::quit:
    case StandardItem::close_window:
      (void)close();
      break;
    case StandardItem::minimize:
      ::ShowWindow(hwnd_, SW_MINIMIZE);
      break;
    case StandardItem::maximize:
      ::ShowWindow(hwnd_, SW_MAXIMIZE);
      break;
    case StandardItem::undo:
    case StandardItem::redo:
    case StandardItem::cut:
    case StandardItem::copy:
    case StandardItem::paste:
    case StandardItem::select_all:
      send_editing_keystroke(kind);
      break;
    // These items do nothing in this window.
    case StandardItem::services:
    case StandardItem::hide_others:
    case StandardItem::show_all:
    case StandardItem::full_screen:
      break;
  }
}

// Only changes are told: Windows sends WM_MOVE and WM_SIZE for the same place again, as every
// frame change or activation does.
void WinShellWindow::report_geometry() {
  if (!hwnd_ || !::IsWindowVisible(hwnd_)) return;
  // The new value is stored before the app is told, so a hook that causes another WM_MOVE or
  // WM_SIZE for the same geometry does not get the event twice.
  if (auto outer = outer_position(); outer && *outer != last_position_) {
    last_position_ = *outer;
    app_.window_event(*this, {WindowEvent::Kind::moved, *outer, {}});
  }
  // The hook for the move may have destroyed the window.
  if (!hwnd_) return;
  if (auto size = inner_size(); size && *size != last_size_) {
    last_size_ = *size;
    app_.window_event(*this, {WindowEvent::Kind::resized, {}, *size});
  }
}

LRESULT CALLBACK WinShellWindow::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE brings the pointer given to CreateWindowExW, the first chance to tie the handle to
  // its object.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<WinShellWindow*>(create->lpCreateParams);
    self->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<WinShellWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // No object is known for messages that arrive before WM_NCCREATE, such as the first
  // WM_GETMINMAXINFO, nor for those after WM_DESTROY, such as WM_NCDESTROY.
  if (!self) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  return self->message(message, wparam, lparam);
}

Result<void> WinShellWindow::set_host_bar(std::optional<HostBar> bar) {
  if (!hwnd_) return Error{"the window is closed"};
  host_bar_ = std::move(bar);
  if (!host_bar_) {
    if (bar_text_) ::DestroyWindow(std::exchange(bar_text_, nullptr));
    if (bar_button_) ::DestroyWindow(std::exchange(bar_button_, nullptr));
    tab_hooked_ = false;
    // The next bar's controls are new, and get their font anew.
    if (bar_font_) ::DeleteObject(std::exchange(bar_font_, nullptr));
    bar_font_dpi_ = 0;
    layout();
    return {};
  }
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (!bar_text_)
    bar_text_ = ::CreateWindowExW(0, L"STATIC", L"",
                                  WS_CHILD | WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0,
                                  0, 0, 0, hwnd_, nullptr, instance, nullptr);
  if (!bar_button_)
    bar_button_ =
        ::CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0,
                          0, 0, 0, hwnd_, nullptr, instance, nullptr);
  if (!bar_text_ || !bar_button_) return Error{"cannot show the host bar"};
  if (!tab_hooked_) {
    on_tab(bar_button_, tab_from_bar, this);
    tab_hooked_ = true;
  }
  scale_bar_font(dpi());
  // The program's own words, but they name a site: what does not convert is not shown.
  // The site leads, as on the other backend.
  const std::string words =
      host_bar_->site.empty() ? host_bar_->text : host_bar_->site + "   " + host_bar_->text;
  ::SetWindowTextW(bar_text_, platform::utf16_or_empty(words).c_str());
  ::SetWindowTextW(bar_button_, platform::utf16_or_empty(host_bar_->button).c_str());
  layout();
  return {};
}

void WinShellWindow::layout() {
  if (!hwnd_) return;
  RECT client{};
  ::GetClientRect(hwnd_, &client);
  if (host_bar_ && bar_text_ && bar_button_) {
    // At the scale its words were made for, which a move to another monitor has just told.
    const int scale = static_cast<int>(bar_font_dpi_ ? bar_font_dpi_ : dpi());
    const int height = ::MulDiv(36, scale, 96);
    const int margin = ::MulDiv(8, scale, 96);
    const int button = ::MulDiv(150, scale, 96);
    const int width = client.right - client.left;
    ::MoveWindow(bar_text_, margin, 0, std::max(0, width - button - 3 * margin), height, TRUE);
    ::MoveWindow(bar_button_, std::max(0, width - button - margin), margin / 2, button,
                 height - margin, TRUE);
    client.top += height;
  }
  view_.fit(client);
}

void WinShellWindow::scale_bar_font(UINT dpi) {
  if (!bar_text_ || !bar_button_) return;
  if (bar_font_ && bar_font_dpi_ == dpi) return;
  HFONT font = message_font(dpi);
  if (!font) font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  for (HWND control : {bar_text_, bar_button_})
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  if (bar_font_) ::DeleteObject(bar_font_);
  bar_font_ = font;
  bar_font_dpi_ = dpi;
  if (variant::logs_desktop) {
    LOGFONTW look{};
    ::GetObjectW(font, sizeof look, &look);
    std::fprintf(stderr, "host bar font: %ld at %u dpi\n", static_cast<long>(look.lfHeight), dpi);
    std::fflush(stderr);
  }
}

void WinShellWindow::tab_from_bar(HWND, void* data) {
  // Back to the page, which has the focus whenever the window has it: Tab goes on to its first
  // element, Shift+Tab back to its last.
  auto* self = static_cast<WinShellWindow*>(data);
  if (!self->hwnd_) return;
  self->focus_from_bar_ = ::GetKeyState(VK_SHIFT) < 0 ? COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS
                                                      : COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT;
  ::SetFocus(self->hwnd_);
  self->focus_from_bar_ = COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC;
}

bool WinShellWindow::focus_host_bar() {
  if (!bar_button_ || !::IsWindowVisible(bar_button_)) return false;
  ::SetFocus(bar_button_);
  return true;
}

void WinShellWindow::follow_the_apps_mode() {
  const bool dark = follow_apps_mode(hwnd_);
  if (variant::logs_desktop) {
    std::fprintf(stderr, "title bar: %s\n", dark ? "dark" : "light");
    std::fflush(stderr);
  }
}

void WinShellWindow::set_unsaved_work(bool unsaved) {
  unsaved_work_ = unsaved;
  if (!unsaved && hwnd_) session_goes_on(hwnd_);
}

bool WinShellWindow::open_menu_with_key(UINT virtual_key) {
  if (!hwnd_ || !menu_ || !menu_->opens_a_menu(virtual_key)) return false;
  // As DefWindowProc does for Alt and a letter: the letter in lower case names the menu.
  const auto key = static_cast<LPARAM>(
      virtual_key >= 'A' && virtual_key <= 'Z' ? L'a' + (virtual_key - 'A') : virtual_key);
  ::PostMessageW(hwnd_, WM_SYSCOMMAND, SC_KEYMENU, key);
  return true;
}

void WinShellWindow::session_ends() {
  if (variant::logs_desktop) {
    std::fprintf(stderr, "session ends\n");
    std::fflush(stderr);
  }
  // Windows ends the process once this message has been answered, without the loop's exit
  // work: the window's state is saved now, as at an orderly exit.
  app_.window_event(*this, {WindowEvent::Kind::close_requested, {}, {}});
  for (const auto& plugin : app_.plugins()) plugin->on_app_exit(app_);
}

void WinShellWindow::test_request(UINT request, WPARAM wparam) {
  static const UINT show_host_bar = ::RegisterWindowMessageW(variant::SHOW_HOST_BAR_MESSAGE);
  static const UINT unsaved_work = ::RegisterWindowMessageW(variant::UNSAVED_WORK_MESSAGE);
  static const UINT new_dpi = ::RegisterWindowMessageW(variant::NEW_DPI_MESSAGE);
  static const UINT menu_key = ::RegisterWindowMessageW(variant::MENU_KEY_MESSAGE);
  if (request == menu_key) {
    const bool opens = open_menu_with_key(static_cast<UINT>(wparam));
    if (variant::logs_desktop) {
      std::fprintf(stderr, "menu key: %s\n", opens ? "opens" : "none");
      std::fflush(stderr);
    }
    return;
  }
  if (request == new_dpi && wparam >= 48 && wparam <= 960) {
    // The size it has, as Windows suggests when the scale of the new monitor keeps it.
    RECT suggested{};
    ::GetWindowRect(hwnd_, &suggested);
    message(WM_DPICHANGED, MAKEWPARAM(wparam, wparam), reinterpret_cast<LPARAM>(&suggested));
  } else if (request == show_host_bar) {
    HostBar bar;
    bar.text = "sign-in.example";
    bar.button = "Back to ORVANE";
    bar.on_button = [] {
      std::fprintf(stderr, "host bar button\n");
      std::fflush(stderr);
    };
    (void)set_host_bar(std::move(bar));
  } else if (request == unsaved_work) {
    set_unsaved_work(wparam != 0);
  }
}

LRESULT WinShellWindow::message(UINT message, WPARAM wparam, LPARAM lparam) {
  static const UINT describe_menu = ::RegisterWindowMessageW(variant::DESCRIBE_MENU_MESSAGE);
  if (variant::describes_menu_on_request && message == describe_menu) {
    const Json bar = ::GetMenu(hwnd_) ? read_menu(::GetMenu(hwnd_)) : Json();
    std::fprintf(stderr, "menu bar: %s\n", bar.dump().c_str());
    std::fflush(stderr);
    return 0;
  }
  if (variant::takes_test_requests && message >= 0xC000 && message <= 0xFFFF)
    test_request(message, wparam);
  switch (message) {
    case WM_GETMINMAXINFO: {
      // The least size is the page's, in logical pixels at the window's scale; the frame and
      // the menu bar come on top of it.
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const SIZE least =
          outer_for_client({physical(spec_.min_width, dpi()), physical(spec_.min_height, dpi())});
      // Never more than the screen holds: at a high scale a small laptop screen is smaller.
      const SIZE held = within_work_area(hwnd_, MONITOR_DEFAULTTONEAREST, least);
      limits->ptMinTrackSize = {held.cx, held.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      // The bar's words at the new scale; its height follows in the layout.
      scale_bar_font(HIWORD(wparam));
      layout();
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (is_colour_change(lparam)) follow_the_apps_mode();
      break;
    case WM_KEYDOWN:
      // The window itself has the focus only while no page does: Tab goes on to the host bar.
      if (wparam == VK_TAB && focus_host_bar()) return 0;
      break;
    case WM_QUERYENDSESSION:
      return session_may_end(hwnd_, unsaved_work_) ? TRUE : FALSE;
    case WM_ENDSESSION:
      if (wparam)
        session_ends();
      else
        session_goes_on(hwnd_);
      return 0;
    case WM_SIZE:
      // A minimised window's page is not on screen: the engine then treats it as hidden (its
      // timers slow down, its videos pause), as a browser does with a minimised window.
      if (wparam == SIZE_MINIMIZED)
        view_.set_visible(false);
      else if (::IsWindowVisible(hwnd_))
        view_.set_visible(true);
      layout();
      report_geometry();
      return 0;
    case WM_MOVE:
      // The engine's drop-downs and input-method windows are windows of their own, placed from
      // where it last knew the window to be.
      view_.parent_moved();
      report_geometry();
      return 0;
    case WM_SHOWWINDOW:
      view_.set_visible(wparam && !::IsIconic(hwnd_));
      // Shown for the first time, or again after Hide: where it is now is news.
      if (wparam)
        app_.post([this, hwnd = hwnd_] {
          if (hwnd_ == hwnd) report_geometry();
        });
      break;
    case WM_SETFOCUS:
      view_.focus(focus_from_bar_);
      return 0;
    case WM_COMMAND:
      // The host bar's button; its callback may take the bar away.
      if (lparam && reinterpret_cast<HWND>(lparam) == bar_button_) {
        if (HIWORD(wparam) == BN_CLICKED && host_bar_ && host_bar_->on_button) {
          const auto pressed = host_bar_->on_button;
          pressed();
        }
        return 0;
      }
      if (HIWORD(wparam) == 0 || HIWORD(wparam) == 1) {
        app_.menu_command(LOWORD(wparam));
        return 0;
      }
      break;
    case WM_CLOSE:
      // Every way of closing (the close button, Alt+F4, Exit, Ctrl+Q) asks the page first; the
      // view closes the window again once the page lets it go.
      if (!view_.may_close()) return 0;
      app_.window_event(*this, {WindowEvent::Kind::close_requested, {}, {}});
      if (hwnd_) ::DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY: {
      view_.close();
      ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      hwnd_ = nullptr;
      app_.window_destroyed(*this);
      return 0;
    }
    default:
      break;
  }
  return ::DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace orvane::shell::windows
