#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/windows/win_menu.h"
#include "shell/windows/win_web_view.h"

namespace orvane::shell::windows {

class WinShellApp;

// The window class of the program's windows, which tests and a second launch look for.
inline constexpr const wchar_t* WINDOW_CLASS = L"com.brevonco.orvane.window";

// A top-level Win32 window with the menu bar (once attached) above one web view, which fills
// the client area. Geometry is in physical pixels: the process is per-monitor DPI aware.
class WinShellWindow final : public Window {
 public:
  WinShellWindow(WinShellApp& app, WindowSpec spec);
  ~WinShellWindow() override;
  WinShellWindow(const WinShellWindow&) = delete;
  WinShellWindow& operator=(const WinShellWindow&) = delete;

  // Whether the Win32 window exists.
  bool created() const { return hwnd_ != nullptr; }

  const std::string& label() const override { return spec_.label; }
  WebView* webview() override { return hwnd_ ? &view_ : nullptr; }
  std::string title() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<bool> is_maximized() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_visible() const override;
  Result<bool> is_decorated() const override;
  Result<bool> is_fullscreen() const override;
  Result<std::vector<Monitor>> available_monitors() const override;
  bool can_position() const override { return true; }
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
  Result<void> close() override;
  Result<void> set_decorated(bool decorated) override;
  Result<void> set_outer_position(PhysicalPosition position) override;
  Result<void> set_inner_size(PhysicalSize size) override;
  Result<void> maximize() override;
  Result<void> set_fullscreen(bool fullscreen) override;
  Result<void> show_and_focus() override;
  Result<void> set_host_bar(std::optional<HostBar> bar) override;

  HWND hwnd() const { return hwnd_; }
  const WindowSpec& spec() const { return spec_; }
  WinShellWebView& view() { return view_; }
  // The window's menu bar; the client area keeps its size.
  void attach_menu(std::unique_ptr<WinMenu> menu);
  const WinMenu* menu() const { return menu_.get(); }
  // What a standard item of the menu does to this window.
  void perform(StandardItem kind);
  // Shows the window if it was asked to while the application held it back.
  void show_if_held_back();
  // Whether the page holds work that is not saved: while it does, the Windows session does not
  // end without the user's word.
  void set_unsaved_work(bool unsaved);
  // Opens the menu of the bar whose mnemonic `virtual_key` is, as Alt and that key do while the
  // window itself has the focus; whether there is one. For the keys that the page's engine takes
  // while it has the focus.
  bool open_menu_with_key(UINT virtual_key);
  // Gives the host bar's button the focus, if the bar is shown; whether it did. For the focus
  // that leaves the page by Tab or Shift+Tab.
  bool focus_host_bar();

  static bool register_class(HINSTANCE instance);

 private:
  static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
  LRESULT message(UINT message, WPARAM, LPARAM);
  UINT dpi() const;
  DWORD style() const;
  // The outer size that holds a client area of `client`, at the window's DPI.
  SIZE outer_for_client(SIZE client) const;
  void report_geometry();
  // The host bar across the top of the client area, if shown, and the page below it.
  void layout();
  // The host bar's words in the system's message font at `dpi`.
  void scale_bar_font(UINT dpi);
  static void tab_from_bar(HWND button, void* self);
  // The title bar in the apps' mode, light or dark.
  void follow_the_apps_mode();
  // The Windows session ends now (WM_ENDSESSION): what an exit saves is saved.
  void session_ends();
  // The tests' stand-ins for what a page does (win_variant.h).
  void test_request(UINT request, WPARAM wparam);

  WinShellApp& app_;
  WindowSpec spec_;
  HWND hwnd_ = nullptr;
  WinShellWebView view_;
  std::unique_ptr<WinMenu> menu_;
  // Asked to show while the application held windows back.
  bool held_back_ = false;
  // Asked to maximise while hidden: shown maximised, when it is shown.
  bool maximize_on_show_ = false;
  // Full screen, and the frame and placement it had before.
  bool fullscreen_ = false;
  LONG_PTR style_before_fullscreen_ = 0;
  WINDOWPLACEMENT placement_before_fullscreen_{};
  std::optional<PhysicalPosition> last_position_;
  std::optional<PhysicalSize> last_size_;
  // The bar that names the site of a page that is not the service's: its words and its button,
  // plain controls that the system's screen readers read.
  std::optional<HostBar> host_bar_;
  HWND bar_text_ = nullptr;
  HWND bar_button_ = nullptr;
  HFONT bar_font_ = nullptr;
  UINT bar_font_dpi_ = 0;
  bool tab_hooked_ = false;
  // The focus comes back from the bar's button by Tab (next) or Shift+Tab (previous): the page
  // takes it from its first element or its last.
  COREWEBVIEW2_MOVE_FOCUS_REASON focus_from_bar_ = COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC;
  bool unsaved_work_ = false;
};

}  // namespace orvane::shell::windows
