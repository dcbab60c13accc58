#include "shell/gtk/gtk_window.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_find.h"
#include "shell/gtk/gtk_history.h"
#include "shell/gtk/gtk_window_keys.h"

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

namespace orvane::shell::gtk {

namespace {

std::int32_t clamp_i32(double v) {
  if (v < INT32_MIN) return INT32_MIN;
  if (v > INT32_MAX) return INT32_MAX;
  return static_cast<std::int32_t>(std::lround(v));
}

// Hooks and facilities may still hold the wrapper for a moment after the window is gone.
Error closed() {
  return Error{"the window is closed"};
}

// GTK derives the frame's corner from where the client area is and from the frame extents the
// window manager announces. Maximising or restoring changes the two in separate steps, and a
// configure event read in between yields a corner where the frame never was, which would then
// be remembered as the place to restore to. The frame window itself, the window's ancestor
// right below the root, is always where the manager put it. A window that GTK decorates itself
// has no such frame, and its X window holds the shadow round the visible frame: there GTK's
// own corner, the one that a move takes, is the one to remember.
std::optional<PhysicalPosition> frame_position(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  GdkDisplay* gdk_display = gdk_window_get_display(gdk);
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  const ::Window own = GDK_WINDOW_XID(gdk);
  ::Window frame = own;
  // The manager may destroy its frame at any moment; that is no reason to stop the program.
  gdk_x11_display_error_trap_push(gdk_display);
  bool found = false;
  ::Window root = 0;
  for (;;) {
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, frame, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (parent == root || parent == 0) {
      found = true;
      break;
    }
    frame = parent;
  }
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  found = found && XGetGeometry(display, frame, &root, &x, &y, &width, &height, &border, &depth);
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0 || !found || frame == own)
    return std::nullopt;
  return PhysicalPosition{x, y};
#else
  (void)window;
  return std::nullopt;
#endif
}

}  // namespace

GtkShellWindow::GtkShellWindow(GtkShellApp& app, WindowSpec spec, WebKitWebView* view)
    : app_(app), spec_(std::move(spec)), view_(app, *this, view), close_guard_(app, *this) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, spec_.title.c_str());
  // Neither the first size nor the least one may be larger than the screen: at a scale of 2 a
  // laptop's screen is smaller than either.
  const GdkRectangle area = work_area();
  gtk_window_set_default_size(window_, std::min(static_cast<int>(spec_.inner_width), area.width),
                              std::min(static_cast<int>(spec_.inner_height), area.height));
  limit_least_size(area.width, area.height);

  box_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_end(box_, splash_.wrap(with_find_bar(view)), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(box_));
  gtk_widget_show_all(GTK_WIDGET(box_));
  host_bar_.emplace(box_);
  notices_.emplace(box_);
  gtk_widget_grab_focus(GTK_WIDGET(view));

  // Every handler gets this object, and on_destroy() and the destructor disconnect them all
  // before the object goes.
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure_event), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state_event), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map_event), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

GtkShellWindow::~GtkShellWindow() {
  if (waiting_close_) g_source_remove(waiting_close_);
  view_.close();
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void GtkShellWindow::attach_menu(GtkWidget* menu_bar, GtkAccelGroup* accelerators) {
  if (menu_bar_) gtk_widget_destroy(menu_bar_);
  menu_bar_ = menu_bar;
  gtk_box_pack_start(box_, menu_bar_, FALSE, FALSE, 0);
  gtk_window_add_accel_group(window_, accelerators);
  gtk_widget_show_all(menu_bar_);
}

void GtkShellWindow::set_icon(const Image& icon) {
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_icon(window_, pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

int GtkShellWindow::scale() const {
  int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return s < 1 ? 1 : s;
}

void GtkShellWindow::limit_least_size(int width, int height) {
  GdkGeometry hints{};
  hints.min_width = std::min(static_cast<int>(spec_.min_width), width);
  hints.min_height = std::min(static_cast<int>(spec_.min_height), height);
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
}

GdkRectangle GtkShellWindow::work_area() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkMonitor* monitor = nullptr;
  if (gdk && gtk_widget_get_mapped(GTK_WIDGET(window_)))
    monitor = gdk_display_get_monitor_at_window(display, gdk);
  else if (placed_at_)
    monitor = gdk_display_get_monitor_at_point(display, placed_at_->x, placed_at_->y);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, G_MAXINT, G_MAXINT};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  // A monitor that reports no area at all constrains nothing.
  if (area.width < 1 || area.height < 1) area = {0, 0, G_MAXINT, G_MAXINT};
  return area;
}

GdkWindowState GtkShellWindow::gdk_state() const {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

std::string GtkShellWindow::title() const {
  if (!window_) return "";
  const char* t = gtk_window_get_title(window_);
  return t ? t : "";
}

Result<PhysicalSize> GtkShellWindow::inner_size() const {
  if (!window_) return closed();
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  return PhysicalSize{static_cast<std::uint32_t>(std::max(w, 0) * scale()),
                      static_cast<std::uint32_t>(std::max(h, 0) * scale())};
}

bool GtkShellWindow::can_position() const {
#ifdef GDK_WINDOWING_X11
  return window_ && GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window_)));
#else
  return false;
#endif
}

Result<PhysicalPosition> GtkShellWindow::outer_position() const {
  if (!window_) return closed();
  // GTK answers 0,0 where it cannot know; a made-up corner must never pass for the window's.
  if (!can_position()) return Error{"the desktop does not tell programs where their windows are"};
  // The frame's top-left corner, which is what a later move restores; configure events report
  // the client area instead.
  if (auto frame = frame_position(window_)) return *frame;
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  return PhysicalPosition{clamp_i32(double(x) * scale()), clamp_i32(double(y) * scale())};
}

Result<bool> GtkShellWindow::is_maximized() const {
  if (!window_) return closed();
  // GTK's own flag follows the window-state event, which may come after the configure event of
  // the same change; the GDK window's state is already the new one then.
  if (gtk_widget_get_realized(GTK_WIDGET(window_)))
    return (gdk_state() & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return gtk_window_is_maximized(window_) != 0;
}

Result<bool> GtkShellWindow::is_minimized() const {
  if (!window_) return closed();
  return (gdk_state() & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

Result<bool> GtkShellWindow::is_visible() const {
  if (!window_) return closed();
  return gtk_widget_get_visible(GTK_WIDGET(window_)) != 0;
}

Result<bool> GtkShellWindow::is_decorated() const {
  if (!window_) return closed();
  return gtk_window_get_decorated(window_) != 0;
}

Result<bool> GtkShellWindow::is_fullscreen() const {
  if (!window_) return closed();
  if (page_fullscreen_ && !fullscreen_before_page_) return false;
  return (gdk_state() & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> GtkShellWindow::is_page_fullscreen() const {
  if (!window_) return closed();
  return page_fullscreen_;
}

namespace {

Monitor to_monitor(GdkMonitor* monitor) {
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  const int s = std::max(gdk_monitor_get_scale_factor(monitor), 1);
  const char* model = gdk_monitor_get_model(monitor);
  return {{clamp_i32(double(r.x) * s), clamp_i32(double(r.y) * s)},
          {static_cast<std::uint32_t>(std::max(r.width, 0) * s),
           static_cast<std::uint32_t>(std::max(r.height, 0) * s)},
          model ? model : "",
          double(s)};
}

}  // namespace

Result<std::vector<Monitor>> GtkShellWindow::available_monitors() const {
  if (!window_) return closed();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  std::vector<Monitor> monitors;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    monitors.push_back(to_monitor(gdk_display_get_monitor(display, i)));
  }
  return monitors;
}

Result<PhysicalPosition> GtkShellWindow::inner_position() const {
  if (!window_) return closed();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return Error{"the window is not shown"};
  int x = 0, y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  return PhysicalPosition{clamp_i32(double(x) * scale()), clamp_i32(double(y) * scale())};
}

Result<PhysicalSize> GtkShellWindow::outer_size() const {
  if (!window_) return closed();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return inner_size();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  return PhysicalSize{static_cast<std::uint32_t>(std::max(frame.width, 0) * scale()),
                      static_cast<std::uint32_t>(std::max(frame.height, 0) * scale())};
}

Result<double> GtkShellWindow::scale_factor() const {
  if (!window_) return closed();
  return double(scale());
}

Result<bool> GtkShellWindow::is_focused() const {
  if (!window_) return closed();
  return gtk_window_is_active(window_) != 0;
}

Result<bool> GtkShellWindow::is_resizable() const {
  if (!window_) return closed();
  return gtk_window_get_resizable(window_) != 0;
}

Result<bool> GtkShellWindow::is_always_on_top() const {
  if (!window_) return closed();
  return (gdk_state() & GDK_WINDOW_STATE_ABOVE) != 0;
}

Result<std::optional<Monitor>> GtkShellWindow::current_monitor() const {
  if (!window_) return closed();
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  if (!monitor) return std::optional<Monitor>();
  return std::optional<Monitor>(to_monitor(monitor));
}

Result<std::optional<Monitor>> GtkShellWindow::primary_monitor() const {
  if (!window_) return closed();
  GdkMonitor* monitor =
      gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(window_)));
  if (!monitor) return std::optional<Monitor>();
  return std::optional<Monitor>(to_monitor(monitor));
}

Result<PhysicalPosition> GtkShellWindow::cursor_position() const {
  if (!window_) return closed();
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return Error{"no pointer"};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return PhysicalPosition{clamp_i32(double(x) * scale()), clamp_i32(double(y) * scale())};
}

bool desktop_prefers_dark() {
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  if (GtkSettings* settings = gtk_settings_get_default())
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &name, nullptr);
  const bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
  g_free(name);
  const char* env = g_getenv("GTK_THEME");
  return dark || (env && g_str_has_suffix(env, ":dark"));
}

Result<std::string> GtkShellWindow::theme() const {
  if (!window_) return closed();
  return std::string(desktop_prefers_dark() ? "dark" : "light");
}

Result<void> GtkShellWindow::close() {
  if (!window_) return closed();
  gtk_window_close(window_);
  return {};
}

Result<void> GtkShellWindow::toggle_maximize() {
  if (!window_) return closed();
  if (gtk_window_is_maximized(window_))
    gtk_window_unmaximize(window_);
  else
    gtk_window_maximize(window_);
  return {};
}

Result<void> GtkShellWindow::set_decorated(bool decorated) {
  if (!window_) return closed();
  gtk_window_set_decorated(window_, decorated);
  return {};
}

Result<void> GtkShellWindow::set_outer_position(PhysicalPosition position) {
  if (!window_) return closed();
  gtk_window_move(window_, position.x / scale(), position.y / scale());
  if (!gtk_widget_get_realized(GTK_WIDGET(window_)))
    placed_at_ = GdkPoint{position.x / scale(), position.y / scale()};
  return {};
}

Result<void> GtkShellWindow::set_inner_size(PhysicalSize size) {
  if (!window_) return closed();
  const GdkRectangle area = work_area();
  const int w = static_cast<int>(std::min<std::uint32_t>(
      size.width / static_cast<std::uint32_t>(scale()), static_cast<std::uint32_t>(area.width)));
  const int h = static_cast<int>(std::min<std::uint32_t>(
      size.height / static_cast<std::uint32_t>(scale()), static_cast<std::uint32_t>(area.height)));
  if (w < 1 || h < 1) return Error{"invalid window size"};
  // Before the window is first shown the default size is what it opens with.
  if (!gtk_widget_get_realized(GTK_WIDGET(window_))) gtk_window_set_default_size(window_, w, h);
  gtk_window_resize(window_, w, h);
  return {};
}

Result<void> GtkShellWindow::maximize() {
  if (!window_) return closed();
  gtk_window_maximize(window_);
  return {};
}

Result<void> GtkShellWindow::set_fullscreen(bool fullscreen) {
  if (!window_) return closed();
  // While a page shows itself full screen, the user's wish is what the window returns to when
  // the page is done.
  if (page_fullscreen_) {
    fullscreen_before_page_ = fullscreen;
    return {};
  }
  if (fullscreen)
    gtk_window_fullscreen(window_);
  else
    gtk_window_unfullscreen(window_);
  return {};
}

Result<void> GtkShellWindow::show_and_focus() {
  if (!window_) return closed();
  gtk_window_present(window_);
  return {};
}

// The size is the content's, as everywhere else: where GTK draws the decorations itself, the
// configured window also holds the title bar and the shadow around it.
void GtkShellWindow::report_geometry(bool always) {
  if (can_position()) {
    if (auto outer = outer_position(); outer && (always || *outer != last_position_)) {
      last_position_ = *outer;
      app_.window_event(*this, {WindowEvent::Kind::moved, *outer, {}});
    }
  }
  // The event may have closed the window.
  if (!window_) return;
  auto size = inner_size();
  if (size && (always || *size != last_size_)) {
    last_size_ = *size;
    app_.window_event(*this, {WindowEvent::Kind::resized, {}, *size});
  }
}

gboolean GtkShellWindow::on_configure_event(GtkWidget*, GdkEventConfigure*, gpointer data) {
  static_cast<GtkShellWindow*>(data)->report_geometry(false);
  return FALSE;
}

gboolean GtkShellWindow::on_map_event(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_map_event), data);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!gdk) return FALSE;
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk, &frame);
  const GdkRectangle area = self->work_area();
  const int over_w = frame.width - area.width;
  const int over_h = frame.height - area.height;
  if (over_w <= 0 && over_h <= 0) return FALSE;
  int w = 0, h = 0;
  gtk_window_get_size(self->window_, &w, &h);
  w = std::max(w - std::max(over_w, 0), 1);
  h = std::max(h - std::max(over_h, 0), 1);
  self->limit_least_size(w, h);
  gtk_window_resize(self->window_, w, h);
  return FALSE;
}

// Maximising, restoring or leaving full screen may come without a change of the frame's corner
// or size, or before it; the facilities hear of the window as it stands after the change.
gboolean GtkShellWindow::on_window_state_event(GtkWidget*, GdkEventWindowState* event,
                                               gpointer data) {
  constexpr auto modes = GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                                        GDK_WINDOW_STATE_ICONIFIED);
  auto* self = static_cast<GtkShellWindow*>(data);
  if (event->changed_mask & modes) self->report_geometry(true);
  return FALSE;
}

bool GtkShellWindow::close_under_dialogs() {
  if (!window_) return false;
  GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(window_));
  GtkWidget* holder = grab ? gtk_widget_get_toplevel(grab) : nullptr;
  if (!holder || holder == GTK_WIDGET(window_)) return false;
  view_.page_dialogs().window_closing();
  // Every dialog of this window is answered as Cancel: a message box at once, one that runs a
  // loop of its own (the print dialog) when that loop returns.
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* dialog = static_cast<GtkWindow*>(item->data);
    if (GTK_IS_DIALOG(dialog) && gtk_window_get_transient_for(dialog) == window_)
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  }
  g_list_free(toplevels);
  if (waiting_close_) return true;
  // The window closes as soon as nothing holds it any more.
  waiting_close_ = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkShellWindow*>(data);
        if (!self->window_) return G_SOURCE_REMOVE;
        if (gtk_window_group_get_current_grab(gtk_window_get_group(self->window_)))
          return G_SOURCE_CONTINUE;
        self->waiting_close_ = 0;
        gtk_window_close(self->window_);
        return G_SOURCE_REMOVE;
      },
      this);
  return true;
}

gboolean GtkShellWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (self->close_waits_for_page_fullscreen()) return TRUE;
  // The page is asked first; its answer closes the window again, or keeps it.
  if (!self->close_guard_.may_close()) return TRUE;
  self->app_.window_event(*self, {WindowEvent::Kind::close_requested, {}, {}});
  return FALSE;
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (self->waiting_close_) g_source_remove(std::exchange(self->waiting_close_, 0u));
  self->close_guard_.window_gone();
  g_signal_handlers_disconnect_by_data(self->window_, self);
  self->window_ = nullptr;
  self->view_.close();
  self->app_.window_destroyed(*self);
}

// The page's full screen comes first: Esc there is the user's way out. The history keys come
// next, before the window's accelerators and the page: they mean the same everywhere in the
// window, in a text field of the page too, and whether or not there is history to move through.
gboolean GtkShellWindow::on_key_press_event(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (self->leave_page_fullscreen_on_escape(event)) return TRUE;
  if (WebKitWebView* view = self->web_view(); view && follow_history_key(view, event)) return TRUE;
  if (answer_window_key(*self, event)) return TRUE;
  return FALSE;
}

// A page may show itself full screen (a video, a slide show) and the engine then makes the
// window full screen. That is the page's state, not the user's: the window-state facility must
// not remember it, or the next run would open stuck in full screen with no page there to leave
// it. The engine itself leaves on Esc and puts the window back; a window the user already had
// full screen stays so when the page is done.
gboolean GtkShellWindow::page_enters_fullscreen() {
  if (!page_fullscreen_) fullscreen_before_page_ = (gdk_state() & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  page_fullscreen_ = true;
  page_fullscreen_changed_at_ = g_get_monotonic_time();
  return FALSE;
}

gboolean GtkShellWindow::page_leaves_fullscreen() {
  page_fullscreen_ = false;
  page_fullscreen_changed_at_ = g_get_monotonic_time();
  return fullscreen_before_page_ ? TRUE : FALSE;
}

// The engine goes on entering or leaving a page's full screen for a moment after it says so, and
// a web view unmapped or destroyed in that moment takes the whole program down with it (seen
// with Alt+F4 right after a page went full screen, or right after Esc). The close waits that
// moment out; the window stays as it is meanwhile.
bool GtkShellWindow::close_waits_for_page_fullscreen() {
  constexpr gint64 settle_us = G_USEC_PER_SEC;
  if (waiting_close_) return true;
  if (page_fullscreen_changed_at_ == 0) return false;
  const gint64 left = page_fullscreen_changed_at_ + settle_us - g_get_monotonic_time();
  if (left <= 0) return false;
  waiting_close_ = g_timeout_add(
      static_cast<guint>(left / 1000 + 1),
      [](gpointer data) {
        auto* self = static_cast<GtkShellWindow*>(data);
        self->waiting_close_ = 0;
        if (self->window_) gtk_window_close(self->window_);
        return G_SOURCE_REMOVE;
      },
      this);
  return true;
}

// The engine leaves a page's full screen on Esc only as long as its own idea of the full-screen
// state agrees with the window's; after the first time it may not, and the user is left with a
// full-screen window and no way out. Esc is the user's, before the page sees it.
bool GtkShellWindow::leave_page_fullscreen_on_escape(const GdkEventKey* event) {
  if (!page_fullscreen_ || event->keyval != GDK_KEY_Escape) return false;
  (void)view_.evaluate_script("document.exitFullscreen()");
  return true;
}

void GtkShellWindow::destroy() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

Result<void> GtkShellWindow::set_host_bar(std::optional<HostBar> bar) {
  if (!window_) return closed();
  host_bar_->show(std::move(bar));
  return {};
}

}  // namespace orvane::shell::gtk
