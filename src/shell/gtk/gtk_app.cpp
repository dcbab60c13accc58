#include "shell/gtk/gtk_app.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/bridge_message.h"
#include "shell/core_facilities.h"
#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/gtk_menu.h"
#include "shell/gtk/gtk_notify.h"
#include "shell/gtk/gtk_permissions.h"
#include "shell/gtk/gtk_reachability.h"
#include "shell/gtk/gtk_signals.h"
#include "shell/gtk/gtk_start_failure.h"
#include "shell/gtk/gtk_web_context.h"
#include "shell/main_thread.h"
#include "shell/site_name.h"

namespace orvane::shell::gtk {

namespace {

// A GTK program talks to the session bus to be the single instance of its identifier. Where
// there is no bus at all (a bare X session, a service account) it still has to start, alone.
// The session bus, if it answers. The connection is the process's shared one: held until the
// application has registered on it, it is not closed and opened again in between.
GDBusConnection* session_bus() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  g_clear_error(&error);
  return bus;
}

// The engine's settings that only the environment carries and that this process chose itself
// (a value the user set is kept): a program opened from here, perhaps a browser on the same
// engine, starts with the user's environment, not with this program's choices.
std::vector<std::string>& own_engine_settings() {
  static std::vector<std::string> names;
  return names;
}

void set_engine_setting(const char* name, const std::string& value) {
  if (g_getenv(name)) return;
  g_setenv(name, value.c_str(), TRUE);
  own_engine_settings().emplace_back(name);
}

// The first DRM render node, or nothing on a machine without one.
std::optional<std::string> first_render_node() {
  constexpr std::string_view prefix = "renderD";
  std::optional<std::string> node;
  std::optional<unsigned long> first;
  GDir* dri = g_dir_open("/dev/dri", 0, nullptr);
  if (!dri) return node;
  while (const char* name = g_dir_read_name(dri)) {
    const std::string_view entry(name);
    if (!entry.starts_with(prefix) || entry.size() == prefix.size() ||
        !std::all_of(entry.begin() + prefix.size(), entry.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const unsigned long number = std::strtoul(name + prefix.size(), nullptr, 10);
    if (first && number >= *first) continue;
    first = number;
    node = "/dev/dri/" + std::string(entry);
  }
  g_dir_close(dri);
  return node;
}

// Both must be decided before the engine initialises.
void choose_engine_settings() {
  // The web view never composites with the GPU (see new_view in gtk_web_view.cpp), so the
  // buffer-sharing renderer only adds start-up work and memory: measured here, start to loaded page
  // 0.91 -> 0.87 of the bare engine's time and 204 -> 199 MiB for the process tree.
  set_engine_setting("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  // The GPU the engine names to its web processes. Left to find it alone, the engine asks EGL
  // on the main thread as the first page starts loading, which loads Mesa into this process
  // (and, without a GPU, LLVM for its software rasteriser): measured here, 110 ms of CPU and
  // 47 ms on the way to the loaded page, and 17 MiB of the process tree, for a device the web
  // views never draw with. Only while the buffer-sharing renderer is off: that renderer would
  // draw with it. The first render node is the engine's own answer where EGL names none; where
  // there is none, a name that does not exist tells the engine so, as EGL would have.
  const char* renderer_off = g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  if (renderer_off && g_strcmp0(renderer_off, "0") != 0)
    set_engine_setting("WEBKIT_WEB_RENDER_DEVICE_FILE",
                       first_render_node().value_or("/dev/dri/none"));
}

}  // namespace

GtkShellApp::GtkShellApp(AppDescription description, AppContext context)
    : description_(std::move(description)),
      context_(std::move(context)),
      core_plugins_(make_core_plugins()),
      bridge_(*this),
      dialog_secret_(random_key()),
      web_context_(std::make_unique<GtkShellWebContext>(*this, context_)) {}

GtkShellApp::~GtkShellApp() {
  windows_.clear();
  web_context_.reset();
  if (application_) g_object_unref(application_);
}

int GtkShellApp::run(std::vector<std::string> addresses) {
  // This thread owns the event loop: the program's state is used here and nowhere else.
  assert_main_thread();
  const std::string& id = context_.config.identifier;
  // WM_CLASS and the desktop entry's StartupWMClass are both the identifier.
  g_set_prgname(id.c_str());
  if (!g_get_application_name() || g_strcmp0(g_get_application_name(), g_get_prgname()) == 0)
    g_set_application_name(context_.config.package.name.c_str());
  gtk_window_set_default_icon_name(id.c_str());

  // Addresses come as "open" requests: from a later launch, and from any other program on the
  // session bus.
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN);
  GDBusConnection* bus = session_bus();
  if (!bus) {
    flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    // A stale address (a session bus that has gone away) would make the web view's sandbox try
    // to proxy it and abort; without the address it simply runs without one.
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  application_ = gtk_application_new(id.c_str(), flags);
  // This object holds the application and lets go of it last, once its main loop has ended.
  g_signal_connect(application_, "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(application_, "open", G_CALLBACK(on_open), this);
  // The end of the session asks the pages first, as every other close does.
  g_object_set(application_, "register-session", TRUE, nullptr);
  g_signal_connect(application_, "query-end", G_CALLBACK(on_query_end), this);

  GError* error = nullptr;
  const bool registered = g_application_register(G_APPLICATION(application_), nullptr, &error);
  if (bus) g_object_unref(bus);
  if (!registered) {
    std::string message = error ? error->message : "cannot register the application";
    g_clear_error(&error);
    report_start_failure(message);
    return EXIT_FAILURE;
  }
  // A second launch only hands its addresses to the running instance, or asks it to come to the
  // front. It must not load or save window state: two processes never share one profile or one
  // state file.
  if (g_application_get_is_remote(G_APPLICATION(application_))) {
    if (addresses.empty()) {
      g_application_activate(G_APPLICATION(application_));
    } else {
      std::vector<GFile*> files;
      for (const std::string& address : addresses)
        files.push_back(g_file_new_for_uri(address.c_str()));
      g_application_open(G_APPLICATION(application_), files.data(), static_cast<gint>(files.size()),
                         "");
      for (GFile* file : files) g_object_unref(file);
    }
    // The request is sent without waiting for an answer: unless it is flushed, this process can
    // end first and the running instance, hidden or behind other windows, never comes back.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_)))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    // Only g_application_run takes an application off the bus cleanly; freeing it here instead
    // would warn on standard error, which tells the user of a launch from a script that it
    // failed. The process ends now and takes its name off the bus with it.
    application_ = nullptr;
    return 0;
  }

  start_addresses_ = std::move(addresses);
  add_notification_actions(*this, application_);
  for (auto& plugin : description_.plugins) plugin->on_app_start(*this);
  end_on_signals(*this);
  int status = g_application_run(G_APPLICATION(application_), 0, nullptr);
  for (auto& plugin : description_.plugins) plugin->on_app_exit(*this);
  return status != 0 ? status : exit_status_;
}

void GtkShellApp::on_activate(GApplication*, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  if (app->set_up_) {
    if (GtkShellWindow* main = app->main_window()) gtk_window_present(main->gtk_window());
    return;
  }
  app->set_up();
  // The addresses of this process's own start are handled as a later launch's would be.
  if (!app->start_addresses_.empty()) app->open(std::exchange(app->start_addresses_, {}));
}

void GtkShellApp::on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  // The text as it arrived: GIO keeps an address of a scheme it does not handle as it was given,
  // and the program reads every address again in any case.
  std::vector<std::string> addresses;
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    if (uri) addresses.emplace_back(uri);
    g_free(uri);
  }
  if (!app->set_up_) app->set_up();
  app->open(addresses);
}

void GtkShellApp::set_up() {
  set_up_ = true;
  gdk_event_handler_set(on_display_event, this, nullptr);
  if (!description_.setup) return;
  // The engine's network process takes the longest to start, and the first page's process waits
  // for it: it starts before the window is made. A failure is the window's to report.
  (void)web_context_->get();
  Result<void> result = description_.setup(*this);
  if (!result) {
    report_start_failure(result.error().message);
    std::exit(EXIT_FAILURE);
  }
}

void GtkShellApp::on_display_event(GdkEvent* event, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  if (event->type == GDK_DELETE)
    for (auto& [label, window] : app->windows_) {
      GtkWindow* gtk = window->gtk_window();
      if (gtk && gtk_widget_get_window(GTK_WIDGET(gtk)) == event->any.window &&
          window->close_under_dialogs())
        return;
    }
  gtk_main_do_event(event);
}

void GtkShellApp::open(const std::vector<std::string>& addresses) {
  if (description_.open)
    description_.open(*this, addresses);
  else if (GtkShellWindow* main = main_window())
    gtk_window_present(main->gtk_window());
}

void GtkShellApp::on_query_end(GtkApplication*, gpointer self) {
  for (auto& [label, window] : static_cast<GtkShellApp*>(self)->windows_)
    window->close_guard().session_ends();
}

GtkShellWindow* GtkShellApp::main_window() {
  // The window no page opened: a child window may come first in the labels' order.
  for (auto& [label, window] : windows_)
    if (!opened_by_page(window->spec())) return window.get();
  return nullptr;
}

Window* GtkShellApp::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

GtkShellWindow* GtkShellApp::window_for_view(WebKitWebView* view) {
  for (auto& [label, window] : windows_)
    if (window->web_view() == view) return window.get();
  return nullptr;
}

GtkShellWindow* GtkShellApp::window_for_content(WebKitUserContentManager* content) {
  for (auto& [label, window] : windows_)
    if (window->web_view() &&
        webkit_web_view_get_user_content_manager(window->web_view()) == content)
      return window.get();
  return nullptr;
}

Plugin* GtkShellApp::plugin(std::string_view name) {
  for (auto& p : description_.plugins)
    if (p->name() == name) return p.get();
  for (auto& p : core_plugins_)
    if (p->name() == name) return p.get();
  return nullptr;
}

std::vector<std::string> GtkShellApp::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

std::optional<std::filesystem::path> GtkShellApp::user_folder(UserFolder folder) const {
  switch (folder) {
    case UserFolder::downloads: {
      const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      if (!dir || !*dir) return std::nullopt;
      return std::filesystem::path(dir);
    }
    case UserFolder::roaming_data:
      return std::filesystem::path(g_get_user_config_dir());
    case UserFolder::local_data:
      return std::filesystem::path(g_get_user_data_dir());
  }
  return std::nullopt;
}

void GtkShellApp::exit(int status) {
  exit_status_ = status;
  if (application_) g_application_quit(G_APPLICATION(application_));
}

// The engine's network library carries the Public Suffix List; the engine reads it for cookies.
std::optional<std::string> GtkShellApp::registrable_domain(std::string_view host) const {
  const std::string name(host);
  GError* error = nullptr;
  const char* found = soup_tld_get_base_domain(name.c_str(), &error);
  SuffixListAnswer answer = SuffixListAnswer::found;
  if (!found)
    answer = g_error_matches(error, SOUP_TLD_ERROR, SOUP_TLD_ERROR_NO_BASE_DOMAIN)
                 ? SuffixListAnswer::unknown_tld
                 : SuffixListAnswer::no_domain;
  if (error) g_error_free(error);
  return shell::registrable_domain(host, answer, found ? found : "");
}

Result<void> GtkShellApp::forget_site_permissions() {
  gtk::forget_site_permissions(*this);
  return {};
}

Result<void> GtkShellApp::open_url(std::string_view url) {
  std::string uri(url);
  GError* error = nullptr;
  GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gdk_display_get_default());
  for (const std::string& name : own_engine_settings())
    g_app_launch_context_unsetenv(G_APP_LAUNCH_CONTEXT(launch), name.c_str());
  gboolean ok =
      g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(launch), &error);
  g_object_unref(launch);
  if (ok) return {};
  Error failure{error ? error->message : "cannot open " + uri};
  g_clear_error(&error);
  // Not in silence: the user clicked something and expects to see it somewhere.
  if (GtkShellWindow* main = main_window(); main && !g_str_has_prefix(uri.c_str(), "file:"))
    offer_link_copy(*main, uri);
  return failure;
}

Result<Window*> GtkShellApp::create_window(WindowSpec spec) {
  if (windows_.count(spec.label)) return Error{"a window labelled " + spec.label + " exists"};
  auto context = web_context_->get();
  if (!context) return context.error();

  WebKitUserContentManager* content = bridge_.make_user_content(description_.plugins);
  WebKitWebView* view = GtkShellWebView::make(*context, spec.user_agent, content);
  g_object_unref(content);

  GtkShellWindow& created = add_window(std::move(spec), view);
  if (has_menu_) apply_menu(created);

  // The facilities may restore a remembered geometry before the window first appears, so that
  // it never flashes at a default place; a window is shown in any case.
  for (auto& plugin : description_.plugins) plugin->on_window_created(*this, created);
  if (!gtk_widget_get_visible(GTK_WIDGET(created.gtk_window())))
    gtk_widget_show(GTK_WIDGET(created.gtk_window()));
  if (auto notice = web_context_->profile_notice()) created.notices().show(std::move(*notice));
  created.view().load_start_address();
  return static_cast<Window*>(&created);
}

GtkShellWindow& GtkShellApp::add_window(WindowSpec spec, WebKitWebView* view) {
  auto window = std::make_unique<GtkShellWindow>(*this, std::move(spec), view);
  GtkShellWindow& added = *window;
  windows_.emplace(added.label(), std::move(window));
  gtk_application_add_window(application_, added.gtk_window());
  if (context_.window_icon) added.set_icon(*context_.window_icon);
  return added;
}

GtkWidget* GtkShellApp::open_child_window(WindowSpec spec, WebKitWebView* opener_view) {
  auto opener = windows_.find(spec.opener);
  if (spec.opener.empty() || opener == windows_.end() || windows_.count(spec.label) ||
      !opener->second->gtk_window())
    return nullptr;
  GtkWindow* parent = opener->second->gtk_window();
  WebKitUserContentManager* content = bridge_.make_user_content(description_.plugins);
  WebKitWebView* view = GtkShellWebView::make_related(opener_view, spec.user_agent, content);
  g_object_unref(content);

  GtkShellWindow& created = add_window(std::move(spec), view);
  gtk_window_set_transient_for(created.gtk_window(), parent);
  gtk_window_set_destroy_with_parent(created.gtk_window(), TRUE);
  // The engine loads the request itself once it has the view.
  gtk_widget_show(GTK_WIDGET(created.gtk_window()));
  return GTK_WIDGET(view);
}

void GtkShellApp::window_event(GtkShellWindow& window, const WindowEvent& event) {
  // A child window is the page's, not an arrangement of the user's to remember.
  if (!window.spec().opener.empty()) return;
  for (auto& plugin : description_.plugins) plugin->on_window_event(*this, window, event);
}

void GtkShellApp::interrupted() {
  for (auto& [label, window] : windows_)
    window_event(*window, WindowEvent{WindowEvent::Kind::close_requested, {}, {}});
  for (auto& plugin : description_.plugins) plugin->on_app_interrupted(*this);
}

void GtkShellApp::page_address(GtkShellWindow& window, std::string_view url) {
  for (auto& plugin : description_.plugins) plugin->on_page_address(*this, window, url);
}

void GtkShellApp::page_loaded() {
  web_context_->page_loaded();
}

void GtkShellApp::user_input() {
  web_context_->user_input();
}

void GtkShellApp::window_destroyed(GtkShellWindow& window) {
  window_event(window, WindowEvent{WindowEvent::Kind::destroyed, {}, {}});
  auto it = windows_.find(window.label());
  if (it != windows_.end()) {
    // The GtkWindow is already being destroyed; the wrapper goes on the next idle so that no
    // callback of this signal emission runs on a freed object.
    GtkShellWindow* released = it->second.release();
    windows_.erase(it);
    g_idle_add(
        [](gpointer p) {
          delete static_cast<GtkShellWindow*>(p);
          return G_SOURCE_REMOVE;
        },
        released);
  }
}

void GtkShellApp::menu_event(const std::string& id) {
  if (description_.menu_listener) description_.menu_listener(*this, id);
}

Result<void> GtkShellApp::set_menu(std::vector<MenuEntry> menu_bar) {
  menu_ = std::move(menu_bar);
  has_menu_ = true;
  // The application menu goes to every window that has no menu of its own.
  for (auto& [label, window] : windows_)
    if (window->spec().opener.empty()) apply_menu(*window);
  return {};
}

void GtkShellApp::apply_menu(GtkShellWindow& window) {
  GtkAccelGroup* group = gtk_accel_group_new();
  GtkWidget* bar = build_menu_bar(*this, menu_, group);
  window.attach_menu(bar, group);
  g_object_unref(group);
}

void GtkShellApp::standard_item(StandardItem kind) {
  perform_standard_item(*this, main_window(), kind);
}

void GtkShellApp::show_message(Window* parent, MessageDialogSpec spec,
                               std::function<void(std::string)> done) {
  auto* owner = static_cast<GtkShellWindow*>(parent);
  const std::string title = spec.title.empty() ? context_.config.package.name : spec.title;
  show_message_dialog(owner ? owner->gtk_window() : nullptr, title, std::move(spec),
                      std::move(done));
}

void GtkShellApp::show_file_dialog(
    Window* parent, FileDialogSpec spec,
    std::function<void(std::optional<std::vector<std::string>>)> done) {
  auto* owner = static_cast<GtkShellWindow*>(parent);
  gtk::show_file_dialog(owner ? owner->gtk_window() : nullptr, std::move(spec), std::move(done));
}

Result<void> GtkShellApp::reveal_item(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec || !std::filesystem::exists(absolute, ec)) return Error{"no such file: " + path.string()};
  // The folder holding the item, in the user's file manager.
  std::filesystem::path folder =
      std::filesystem::is_directory(absolute, ec) ? absolute : absolute.parent_path();
  gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (!uri) return Error{"cannot name " + folder.string() + " as a URI"};
  Result<void> opened = open_url(uri);
  g_free(uri);
  return opened;
}

void GtkShellApp::send_notification(const Notification& notification) {
  if (notification_service_present(application()))
    return gtk::send_notification(application(), notification);
  // Nobody would read it: the window shows it, with the same buttons.
  GtkShellWindow* main = main_window();
  if (!main) return;
  main->notices().show(notice_for(notification, [this](const Notification::Button& button) {
    if (button.action == Notification::Button::Action::reveal_file) {
      (void)reveal_item(button.path);
      return;
    }
    gchar* uri = g_filename_to_uri(button.path.c_str(), nullptr, nullptr);
    if (uri) (void)open_url(uri);
    g_free(uri);
  }));
}

void GtkShellApp::check_reachable(std::string_view host, std::uint16_t port,
                                  std::chrono::milliseconds timeout,
                                  std::function<void(App&, bool)> done) {
  // The application outlives every check: its loop ends only after the last event.
  gtk::check_reachable(std::string(host), port, timeout, nullptr,
                       [this, done = std::move(done)](bool reached) { done(*this, reached); });
}

void GtkShellApp::run_later(std::chrono::milliseconds delay, std::function<void(App&)> task) {
  struct Later {
    GtkShellApp* app;
    std::function<void(App&)> task;
  };
  // The application outlives its loop, and a source left when the loop ends never runs.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(delay.count(), 0)),
      [](gpointer data) -> gboolean {
        auto* later = static_cast<Later*>(data);
        later->task(*later->app);
        return G_SOURCE_REMOVE;
      },
      new Later{this, std::move(task)}, [](gpointer data) { delete static_cast<Later*>(data); });
}

Result<int> run_app_impl(AppDescription description, AppContext context,
                         std::vector<std::string> addresses) {
  choose_engine_settings();
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  GtkShellApp app(std::move(description), std::move(context));
  return app.run(std::move(addresses));
}

}  // namespace orvane::shell::gtk

namespace orvane::shell {

Result<int> run_app(AppDescription description, AppContext context,
                    std::vector<std::string> addresses) {
  return gtk::run_app_impl(std::move(description), std::move(context), std::move(addresses));
}

Result<Image> decode_png(const std::uint8_t* data, std::size_t size) {
  GInputStream* stream =
      g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_stream(stream, nullptr, &error);
  g_object_unref(stream);
  if (!loaded) {
    Error failure{error ? error->message : "cannot decode the image"};
    g_clear_error(&error);
    return failure;
  }
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(loaded) ? g_object_ref(loaded)
                                                     : gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  Image image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba));
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  image.rgba.reserve(std::size_t{image.width} * image.height * 4);
  for (std::uint32_t y = 0; y < image.height; ++y)
    image.rgba.insert(image.rgba.end(), pixels + std::size_t(y) * stride,
                      pixels + std::size_t(y) * stride + std::size_t{image.width} * 4);
  g_object_unref(rgba);
  return image;
}

}  // namespace orvane::shell
