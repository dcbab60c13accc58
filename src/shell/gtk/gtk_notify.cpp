#include "shell/gtk/gtk_notify.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "shell/bad_days.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_window.h"
#include "shell/notification_text.h"

namespace orvane::shell::gtk {

namespace {

constexpr const char* CENTRE_KEY = "orvane-notifications";
constexpr const char* ORIGINS_KEY = "orvane-notification-origins";

using Origins = std::vector<std::string>;

const Origins& allowed_origins(WebKitWebContext* context) {
  static const Origins none;
  auto* origins = static_cast<Origins*>(g_object_get_data(G_OBJECT(context), ORIGINS_KEY));
  return origins ? *origins : none;
}

// What this run's notifications left behind: the files their buttons may act on, and the pages'
// notifications still shown, with the window whose page showed each.
struct NotificationCentre {
  struct PageNotice {
    WebKitNotification* notification;
    std::string label;
  };

  explicit NotificationCentre(GtkShellApp& app) : app(app) {}
  ~NotificationCentre() {
    for (auto& [id, notice] : page_notices) {
      g_signal_handlers_disconnect_by_data(notice.notification, this);
      g_object_unref(notice.notification);
    }
  }

  GtkShellApp& app;
  // The actions are on the session bus, where any program of the session may activate them; they
  // act only on files that a notification of this run offered.
  std::set<std::string> offered_files;
  std::map<guint64, PageNotice> page_notices;
};

NotificationCentre* centre_of(GApplication* application) {
  return static_cast<NotificationCentre*>(g_object_get_data(G_OBJECT(application), CENTRE_KEY));
}

// Nowhere to send to without a session bus; GLib would complain about every attempt.
bool can_notify(GApplication* application) {
  return application && g_application_get_dbus_connection(application) && centre_of(application);
}

// A notification service takes only UTF-8; a name that is not would fail the whole message.
std::string valid_text(const char* text) {
  if (!text) return {};
  gchar* valid = g_utf8_make_valid(text, -1);
  std::string out(valid);
  g_free(valid);
  return out;
}

std::string page_notice_id(guint64 id) {
  return "page:" + std::to_string(id);
}

void on_activate_file_action(GSimpleAction* action, GVariant* parameter, gpointer data) {
  auto* centre = static_cast<NotificationCentre*>(data);
  const std::string path = g_variant_get_bytestring(parameter);
  if (!centre->offered_files.count(path)) return;
  // A file that was moved or deleted since has nothing to show; the notice cannot say so any more.
  if (g_str_equal(g_action_get_name(G_ACTION(action)), "reveal-download")) {
    (void)centre->app.reveal_item(path);
    return;
  }
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri) (void)centre->app.open_url(uri);
  g_free(uri);
}

// A click on a page's notification brings its window to the front and tells the page.
void on_activate_page_notice(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* centre = static_cast<NotificationCentre*>(data);
  auto it = centre->page_notices.find(g_variant_get_uint64(parameter));
  if (it == centre->page_notices.end()) return;
  if (Window* window = centre->app.window(it->second.label)) (void)window->show_and_focus();
  webkit_notification_clicked(it->second.notification);
}

// The page closed its notification, or left (a navigation ends its notifications).
void on_closed(WebKitNotification* notification, gpointer data) {
  auto* centre = static_cast<NotificationCentre*>(data);
  const guint64 id = webkit_notification_get_id(notification);
  auto it = centre->page_notices.find(id);
  if (it == centre->page_notices.end()) return;
  g_application_withdraw_notification(centre->app.application(), page_notice_id(id).c_str());
  g_signal_handlers_disconnect_by_data(notification, centre);
  centre->page_notices.erase(it);
  g_object_unref(notification);
}

void on_initialize_notification_permissions(WebKitWebContext* context, gpointer) {
  GList* list = nullptr;
  for (const std::string& origin : allowed_origins(context))
    if (WebKitSecurityOrigin* o = webkit_security_origin_new_for_uri(origin.c_str()))
      list = g_list_prepend(list, o);
  webkit_web_context_initialize_notification_permissions(context, list, nullptr);
  g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace

bool show_page_notification(GtkShellApp& app, WebKitWebView* view,
                            WebKitNotification* notification) {
  GApplication* application = app.application();
  GtkShellWindow* window = app.window_for_view(view);
  // Handled either way: the engine's own fallback would show it outside the application's name.
  if (!window || !can_notify(application)) return true;
  NotificationCentre* centre = centre_of(application);

  const guint64 id = webkit_notification_get_id(notification);
  std::string title = valid_text(webkit_notification_get_title(notification));
  if (title.empty()) title = app.config().package.name;
  if (!notification_service_present(application)) {
    // Nobody would read it: the page's window shows it, as the page's words, with a button that
    // does what a click on the notification would.
    const char* body = webkit_notification_get_body(notification);
    Notification shown{page_notice_id(id), title, valid_text(body), {}};
    WindowNotice notice = notice_for(shown, nullptr);
    std::shared_ptr<WebKitNotification> held(WEBKIT_NOTIFICATION(g_object_ref(notification)),
                                             [](WebKitNotification* n) { g_object_unref(n); });
    const std::string label = window->label();
    notice.buttons.push_back({"Show", [&app, held, label] {
                                if (Window* w = app.window(label)) (void)w->show_and_focus();
                                webkit_notification_clicked(held.get());
                              }});
    window->notices().show(std::move(notice));
    return true;
  }
  GNotification* notice = g_notification_new(title.c_str());
  const char* page_body = webkit_notification_get_body(notification);
  const std::string body = without_markup(page_body ? page_body : "");
  if (!body.empty()) g_notification_set_body(notice, body.c_str());
  g_notification_set_default_action_and_target_value(notice, "app.page-notification",
                                                     g_variant_new_uint64(id));
  g_application_send_notification(application, page_notice_id(id).c_str(), notice);
  g_object_unref(notice);

  if (!centre->page_notices.count(id)) {
    centre->page_notices[id] = {WEBKIT_NOTIFICATION(g_object_ref(notification)), window->label()};
    g_signal_connect(notification, "closed", G_CALLBACK(on_closed), centre);
  }
  return true;
}

// The Permissions API says what Notification.permission says to the page. The engine names the
// page's origin in a query, also when a frame inside it asks: such a frame hears "granted", while
// its notifications are still refused, as they are checked against the frame's own origin.
bool answer_permission_query(WebKitWebView* view, WebKitPermissionStateQuery* query) {
  if (g_strcmp0(webkit_permission_state_query_get_name(query), "notifications") != 0) return false;
  WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
  gchar* text = origin ? webkit_security_origin_to_string(origin) : nullptr;
  const Origins& allowed = allowed_origins(webkit_web_view_get_context(view));
  const bool granted =
      text && std::find(allowed.begin(), allowed.end(), std::string(text)) != allowed.end();
  g_free(text);
  webkit_permission_state_query_finish(
      query, granted ? WEBKIT_PERMISSION_STATE_GRANTED : WEBKIT_PERMISSION_STATE_DENIED);
  return true;
}

void add_notification_actions(GtkShellApp& app, GtkApplication* application) {
  auto* centre = new NotificationCentre(app);
  g_object_set_data_full(G_OBJECT(application), CENTRE_KEY, centre,
                         [](gpointer p) { delete static_cast<NotificationCentre*>(p); });
  struct ActionSpec {
    const char* name;
    const GVariantType* parameter;
    GCallback activate;
  };
  const ActionSpec actions[] = {
      {"open-download", G_VARIANT_TYPE_BYTESTRING, G_CALLBACK(on_activate_file_action)},
      {"reveal-download", G_VARIANT_TYPE_BYTESTRING, G_CALLBACK(on_activate_file_action)},
      {"page-notification", G_VARIANT_TYPE_UINT64, G_CALLBACK(on_activate_page_notice)},
  };
  for (const ActionSpec& spec : actions) {
    GSimpleAction* action = g_simple_action_new(spec.name, spec.parameter);
    g_signal_connect(action, "activate", spec.activate, centre);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    g_object_unref(action);
  }
}

void allow_notifications(WebKitWebContext* context, const std::vector<std::string>& origins) {
  // In the engine's own spelling of an origin, which is what a query is compared with.
  auto* allowed = new Origins;
  for (const std::string& origin : origins) {
    if (WebKitSecurityOrigin* o = webkit_security_origin_new_for_uri(origin.c_str())) {
      gchar* text = webkit_security_origin_to_string(o);
      if (text) allowed->emplace_back(text);
      g_free(text);
      webkit_security_origin_unref(o);
    }
  }
  g_object_set_data_full(G_OBJECT(context), ORIGINS_KEY, allowed,
                         [](gpointer p) { delete static_cast<Origins*>(p); });
  // Each new web process asks for the notification permissions it starts with.
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(on_initialize_notification_permissions), nullptr);
}

bool notification_service_present(GApplication* application) {
  GDBusConnection* bus = application ? g_application_get_dbus_connection(application) : nullptr;
  if (!bus) return false;
  // The two services GLib sends to outside a sandbox: GNOME Shell's own, and the desktop's.
  static constexpr const char* SERVICES[] = {"org.gtk.Notifications",
                                             "org.freedesktop.Notifications"};
  auto ask = [bus](const char* method, GVariant* parameters) -> GVariant* {
    return g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", method, parameters, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  };
  for (const char* service : SERVICES) {
    GVariant* answer = ask("NameHasOwner", g_variant_new("(s)", service));
    gboolean owned = FALSE;
    if (answer) {
      g_variant_get(answer, "(b)", &owned);
      g_variant_unref(answer);
    }
    if (owned) return true;
  }
  GVariant* answer = ask("ListActivatableNames", nullptr);
  if (!answer) return false;
  bool activatable = false;
  GVariantIter* names = nullptr;
  g_variant_get(answer, "(as)", &names);
  const gchar* name = nullptr;
  while (!activatable && g_variant_iter_next(names, "&s", &name))
    for (const char* service : SERVICES) activatable = activatable || g_str_equal(name, service);
  g_variant_iter_free(names);
  g_variant_unref(answer);
  return activatable;
}

void send_notification(GApplication* application, const Notification& notification) {
  if (!can_notify(application)) return;
  NotificationCentre* centre = centre_of(application);
  GNotification* notice = g_notification_new(valid_text(notification.title.c_str()).c_str());
  g_notification_set_body(notice, without_markup(notification.body).c_str());
  for (const Notification::Button& button : notification.buttons) {
    const char* action = button.action == Notification::Button::Action::open_file
                             ? "app.open-download"
                             : "app.reveal-download";
    g_notification_add_button_with_target_value(notice, valid_text(button.label.c_str()).c_str(),
                                                action,
                                                g_variant_new_bytestring(button.path.c_str()));
    centre->offered_files.insert(button.path);
  }
  g_application_send_notification(application, notification.id.c_str(), notice);
  g_object_unref(notice);
}

}  // namespace orvane::shell::gtk
