#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/gtk/gtk_close_guard.h"
#include "shell/gtk/gtk_host_bar.h"
#include "shell/gtk/gtk_notice_bar.h"
#include "shell/gtk/gtk_splash.h"
#include "shell/gtk/gtk_web_view.h"

namespace orvane::shell::gtk {

// Whether the desktop asks programs for their dark style: the settings' preference, a dark
// theme by name, or a dark variant forced through GTK_THEME, as the engine reads it too.
bool desktop_prefers_dark();

class GtkShellApp;

// A top-level window whose content is the menu bar (once attached) above one web view. The
// web view lives exactly as long as this object, so that what the facilities hold of either
// stays valid for as long as it ever did.
class GtkShellWindow final : public Window {
 public:
  GtkShellWindow(GtkShellApp& app, WindowSpec spec, WebKitWebView* view);
  ~GtkShellWindow() override;

  GtkShellWindow(const GtkShellWindow&) = delete;
  GtkShellWindow& operator=(const GtkShellWindow&) = delete;

  const std::string& label() const override { return spec_.label; }
  WebView* webview() override { return view_.widget() ? &view_ : nullptr; }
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
  Result<void> close() override;
  Result<void> set_decorated(bool decorated) override;
  Result<void> set_outer_position(PhysicalPosition position) override;
  Result<void> set_inner_size(PhysicalSize size) override;
  Result<void> maximize() override;
  Result<void> set_fullscreen(bool fullscreen) override;
  Result<void> show_and_focus() override;
  Result<void> set_host_bar(std::optional<HostBar> bar) override;

  // Null once the window is destroyed.
  GtkWindow* gtk_window() const { return window_; }
  GtkShellWebView& view() { return view_; }
  CloseGuard& close_guard() { return close_guard_; }
  // The program's notices above the page (gtk_notice_bar.h).
  NoticeBars& notices() { return *notices_; }
  // The splash's words over the page while the first page is on its way (gtk_splash.h).
  SplashWords& splash() { return splash_; }
  // The engine's web view, null once the window is destroyed.
  WebKitWebView* web_view() const { return view_.widget(); }
  const WindowSpec& spec() const { return spec_; }
  // GTK's scale of the window's pixels, at least 1.
  int scale() const;
  void attach_menu(GtkWidget* menu_bar, GtkAccelGroup* accelerators);
  void set_icon(const Image& icon);

  // What the web view reports of a page's own full screen (a video, a slide show); the value is
  // the signal's: whether the engine is to leave the window as it is.
  gboolean page_enters_fullscreen();
  gboolean page_leaves_fullscreen();

  // A close asked for while a dialog holds the window: the window's dialogs are answered as
  // Cancel, the page's further ones at once, and the window closes when they are gone. False
  // when no dialog holds the window, and the close takes its ordinary way.
  bool close_under_dialogs();
  // Ends the window now, without asking anyone.
  void destroy();

 private:
  static gboolean on_configure_event(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state_event(GtkWidget*, GdkEventWindowState*, gpointer self);
  // Once the window manager has put its frame round the window, the whole frame fits the screen.
  // Only the first map does that; the handler then disconnects itself.
  static gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_key_press_event(GtkWidget*, GdkEventKey*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  // Whether a close must wait until the engine has finished entering or leaving a page's full
  // screen; if so, the close is asked again when it has.
  bool close_waits_for_page_fullscreen();
  // Esc while a page shows itself full screen; whether the key was taken.
  bool leave_page_fullscreen_on_escape(const GdkEventKey* event);
  // Tells the facilities where the window is and how large, if that changed (or `always`).
  void report_geometry(bool always);
  GdkWindowState gdk_state() const;
  // The work area (logical pixels) of the monitor the window is on, or will open on.
  GdkRectangle work_area() const;
  // The window's least size: the program's own, unless the screen is smaller than that.
  void limit_least_size(int width, int height);

  GtkShellApp& app_;
  WindowSpec spec_;
  GtkWindow* window_ = nullptr;
  GtkBox* box_ = nullptr;
  SplashWords splash_;
  GtkShellWebView view_;
  CloseGuard close_guard_;
  GtkWidget* menu_bar_ = nullptr;
  std::optional<HostBarWidget> host_bar_;
  std::optional<NoticeBars> notices_;
  PhysicalPosition last_position_{INT32_MIN, INT32_MIN};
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

}  // namespace orvane::shell::gtk
