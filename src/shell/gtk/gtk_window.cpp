#include <cmath>
#include <optional>

#include "shell/gtk/gtk_shell.h"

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
// right below the root, is always where the manager put it.
std::optional<PhysicalPosition> frame_position(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return std::nullopt;
  GdkDisplay* gdk_display = gdk_window_get_display(gdk);
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  ::Window frame = GDK_WINDOW_XID(gdk);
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
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0 || !found) return std::nullopt;
  return PhysicalPosition{x, y};
#else
  (void)window;
  return std::nullopt;
#endif
}

}  // namespace

GtkShellWindow::GtkShellWindow(GtkShellApp& app, WindowSpec spec, WebKitWebView* view)
    : app_(app), spec_(std::move(spec)), view_(view) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref_sink(view_);
  gtk_window_set_title(window_, spec_.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(spec_.inner_width),
                              static_cast<int>(spec_.inner_height));
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(spec_.min_width);
  hints.min_height = static_cast<int>(spec_.min_height);
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);

  box_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_end(box_, with_find_bar(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(box_));
  gtk_widget_show_all(GTK_WIDGET(box_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));

  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

GtkShellWindow::~GtkShellWindow() {
  if (view_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_unref(view_);
  }
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void GtkShellWindow::load_start_address() {
  std::string uri = spec_.start.value;
  if (spec_.start.kind == StartAddress::Kind::local) {
    while (!uri.empty() && uri.front() == '/') uri.erase(0, 1);
    uri = std::string(LOCAL_ORIGIN) + "/" + uri;
  }
  webkit_web_view_load_uri(view_, uri.c_str());
}

void GtkShellWindow::attach_menu(GtkWidget* menu_bar, GtkAccelGroup* accelerators) {
  if (menu_bar_) gtk_widget_destroy(menu_bar_);
  menu_bar_ = menu_bar;
  gtk_box_pack_start(box_, menu_bar_, FALSE, FALSE, 0);
  gtk_window_add_accel_group(window_, accelerators);
  gtk_widget_show_all(menu_bar_);
}

int GtkShellWindow::scale() const {
  int s = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return s < 1 ? 1 : s;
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

Result<PhysicalPosition> GtkShellWindow::outer_position() const {
  if (!window_) return closed();
  // The frame's top-left corner, which is what a later move restores; configure events report
  // the client area instead.
  if (auto frame = frame_position(window_)) return *frame;
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  return PhysicalPosition{clamp_i32(double(x) * scale()), clamp_i32(double(y) * scale())};
}

Result<bool> GtkShellWindow::is_maximized() const {
  if (!window_) return closed();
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
  return (gdk_state() & GDK_WINDOW_STATE_FULLSCREEN) != 0;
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

Result<std::string> GtkShellWindow::theme() const {
  if (!window_) return closed();
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-theme-name", &name, nullptr);
  const bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
  g_free(name);
  const char* env = g_getenv("GTK_THEME");
  return std::string(dark || (env && g_str_has_suffix(env, ":dark")) ? "dark" : "light");
}

Result<void> GtkShellWindow::toggle_maximize() {
  if (!window_) return closed();
  if (gtk_window_is_maximized(window_))
    gtk_window_unmaximize(window_);
  else
    gtk_window_maximize(window_);
  return {};
}

Result<PhysicalPosition> GtkShellWindow::position() const {
  if (!window_ || !view_) return closed();
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(GTK_WIDGET(view_), GTK_WIDGET(window_), 0, 0, &x, &y))
    return Error{"the web view is not shown"};
  return PhysicalPosition{x * scale(), y * scale()};
}

Result<PhysicalSize> GtkShellWindow::size() const {
  if (!window_ || !view_) return closed();
  GtkAllocation a;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
  return PhysicalSize{static_cast<std::uint32_t>(std::max(a.width, 0) * scale()),
                      static_cast<std::uint32_t>(std::max(a.height, 0) * scale())};
}

Result<void> GtkShellWindow::set_decorated(bool decorated) {
  if (!window_) return closed();
  gtk_window_set_decorated(window_, decorated);
  return {};
}

Result<void> GtkShellWindow::set_outer_position(PhysicalPosition position) {
  if (!window_) return closed();
  gtk_window_move(window_, position.x / scale(), position.y / scale());
  return {};
}

Result<void> GtkShellWindow::set_inner_size(PhysicalSize size) {
  if (!window_) return closed();
  const int w = static_cast<int>(size.width / static_cast<std::uint32_t>(scale()));
  const int h = static_cast<int>(size.height / static_cast<std::uint32_t>(scale()));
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

Result<void> GtkShellWindow::evaluate_script(std::string_view script) {
  if (!view_) return Error{"the window has no web view"};
  std::string source(script);
  webkit_web_view_evaluate_javascript(view_, source.c_str(), static_cast<gssize>(source.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return {};
}

Result<void> GtkShellWindow::set_zoom(double factor) {
  if (!view_) return Error{"the window has no web view"};
  if (!(factor > 0) || !std::isfinite(factor)) return Error{"invalid zoom factor"};
  webkit_web_view_set_zoom_level(view_, factor);
  return {};
}

std::string GtkShellWindow::current_url() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri ? uri : "";
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  const int s = self->scale();
  auto outer = self->outer_position();
  if (!outer) return FALSE;
  const PhysicalPosition position = *outer;
  PhysicalSize size{static_cast<std::uint32_t>(std::max(event->width, 0) * s),
                    static_cast<std::uint32_t>(std::max(event->height, 0) * s)};
  if (position != self->last_position_) {
    self->last_position_ = position;
    self->app_.window_event(*self, {WindowEvent::Kind::moved, position, {}});
  }
  if (size != self->last_size_) {
    self->last_size_ = size;
    self->app_.window_event(*self, {WindowEvent::Kind::resized, {}, size});
  }
  return FALSE;
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->app_.window_event(*self, {WindowEvent::Kind::close_requested, {}, {}});
  return FALSE;
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  g_signal_handlers_disconnect_by_data(self->window_, self);
  self->window_ = nullptr;
  if (self->view_) {
    g_signal_handlers_disconnect_by_data(self->view_, self);
    g_object_unref(self->view_);
    self->view_ = nullptr;
  }
  self->app_.window_destroyed(*self);
}

namespace {

// The engine asks about navigations of frames inside the page exactly as about the page's own,
// and says nothing of which frame it is until the response arrives. The navigation hook is for
// the page itself: an embedded frame on another host must load in its frame, not send the user
// to the browser. So a navigation that neither the user started (a click, a form) nor the
// history did is decided when its response shows whether it is the page's own; only http and
// https have a response to wait for.
bool decided_at_response(WebKitNavigationAction* action, std::string_view url) {
  if (!url.starts_with("https:") && !url.starts_with("http:")) return false;
  if (webkit_navigation_action_is_user_gesture(action)) return false;
  const WebKitNavigationType type = webkit_navigation_action_get_navigation_type(action);
  return type == WEBKIT_NAVIGATION_TYPE_OTHER;
}

}  // namespace

gboolean GtkShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  const bool navigation = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
                          type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  std::string url;
  if (navigation) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    url = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // No second window ever opens; the hook decides where the address goes instead.
      if (self->spec_.on_new_window) self->spec_.on_new_window(self->app_, url);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (decided_at_response(action, url)) {
      self->deferred_url_ = url;
      return FALSE;
    }
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    url = uri ? uri : "";
    self->deferred_url_.clear();
    if (!url.starts_with("https:") && !url.starts_with("http:")) return FALSE;
  } else {
    return FALSE;
  }
  if (self->spec_.on_navigation && !self->spec_.on_navigation(self->app_, url)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// A deferred navigation of the page that fails before any response (its host cannot be
// reached) is decided now: an address that belongs in the browser goes there, and the page stays
// as it was instead of showing an error for a site it was never meant to show.
gboolean GtkShellWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri,
                                        GError* error, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!failing_uri || self->deferred_url_ != failing_uri) return FALSE;
  self->deferred_url_.clear();
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      error->domain == WEBKIT_POLICY_ERROR)
    return FALSE;
  if (self->spec_.on_navigation && !self->spec_.on_navigation(self->app_, failing_uri)) return TRUE;
  return FALSE;
}

GtkWidget* GtkShellWindow::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                     gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (self->spec_.on_new_window) self->spec_.on_new_window(self->app_, uri ? uri : "");
  return nullptr;
}

}  // namespace orvane::shell::gtk
