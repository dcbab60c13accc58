#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace orvane::shell {

// Geometry is in physical pixels throughout: what is stored on disk must mean the same
// rectangle whatever scale factor the desktop uses when it is read back.
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct Monitor {
  Monitor(PhysicalPosition position = {}, PhysicalSize size = {}, std::string name = {},
          double scale_factor = 1.0)
      : position(position), size(size), name(std::move(name)), scale_factor(scale_factor) {}
  PhysicalPosition position;
  PhysicalSize size;
  std::string name;
  double scale_factor = 1.0;
};

// Where a web view goes: an absolute URL, or a path among the built-in pages.
struct StartAddress {
  enum class Kind { external, local };
  Kind kind = Kind::external;
  std::string value;
};

class WebView {
 public:
  virtual ~WebView() = default;
  // Loads the address as a new page; like every other load, it passes the navigation hook.
  virtual Result<void> load(const StartAddress& address) = 0;
  // Runs the script in the current top-level page; never waits for it and has no result.
  virtual Result<void> evaluate_script(std::string_view script) = 0;
  virtual Result<void> set_zoom(double factor) = 0;
  // Loads the page again. A page that stands in for an address the window could not show (an
  // error page) reloads that address, not itself, which the page's own script would do.
  virtual Result<void> reload() = 0;
  // The address of the document the page shows, as committed: a navigation that has only
  // started, while the old document still runs, does not change it.
  virtual std::string current_url() const = 0;
  // Where the web view sits inside its window, and its size.
  virtual Result<PhysicalPosition> position() const = 0;
  virtual Result<PhysicalSize> size() const = 0;
  // Opens the find bar over the page, or moves the focus into it when it is open.
  virtual Result<void> find_in_page() = 0;
  // Prints the page through the desktop's print dialog.
  virtual Result<void> print() = 0;
  // Whether the process that runs the page answers; a page stuck in a script answers no script
  // of the program's either, only a load of the shell's own.
  virtual bool is_responsive() const { return true; }
};

// A bar above a window's page, drawn by the program and never by the page: it tells which site
// the page comes from, and offers a way back.
struct HostBar {
  std::string site;    // the site the page belongs to, shown first and apart from the rest
  std::string text;    // the bar's words, as the program gives them
  std::string button;  // the label of its one button
  std::function<void()> on_button;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  // Null when the window has no web view (or it is already gone).
  virtual WebView* webview() = 0;
  virtual std::string title() const = 0;

  virtual Result<PhysicalSize> inner_size() const = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<bool> is_minimized() const = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Result<bool> is_decorated() const = 0;
  virtual Result<bool> is_fullscreen() const = 0;
  virtual Result<std::vector<Monitor>> available_monitors() const = 0;
  // Whether the desktop lets a program know and choose where its windows are. A Wayland
  // compositor does not: there a window has no position to remember, and moving it does
  // nothing.
  virtual bool can_position() const = 0;
  // Whether a page has put the window in full screen (a video, a slide show). That is the
  // page's state, not the user's: is_fullscreen() leaves it out.
  virtual Result<bool> is_page_fullscreen() const = 0;

  // Queries a page may make of its window. A backend that cannot answer one answers an error.
  virtual Result<PhysicalPosition> inner_position() const = 0;
  virtual Result<PhysicalSize> outer_size() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<bool> is_focused() const = 0;
  virtual Result<bool> is_resizable() const = 0;
  virtual Result<bool> is_always_on_top() const = 0;
  virtual Result<std::optional<Monitor>> current_monitor() const = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() const = 0;
  virtual Result<PhysicalPosition> cursor_position() const = 0;
  // "light" or "dark".
  virtual Result<std::string> theme() const = 0;
  virtual Result<void> toggle_maximize() = 0;
  // Asks the window to close, as its close button does: the page is asked first.
  virtual Result<void> close() = 0;

  virtual Result<void> set_decorated(bool decorated) = 0;
  virtual Result<void> set_outer_position(PhysicalPosition position) = 0;
  virtual Result<void> set_inner_size(PhysicalSize size) = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> set_fullscreen(bool fullscreen) = 0;
  virtual Result<void> show_and_focus() = 0;
  // Shows the bar above the page, replacing one shown before; nothing hides it.
  virtual Result<void> set_host_bar(std::optional<HostBar> bar) = 0;
};

// What a window tells the facilities while it lives.
struct WindowEvent {
  enum class Kind { moved, resized, close_requested, destroyed };
  Kind kind;
  PhysicalPosition position;  // moved
  PhysicalSize size;          // resized
};

}  // namespace orvane::shell
