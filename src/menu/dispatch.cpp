#include "menu/dispatch.h"

#include <string_view>

#include "config/service.h"
#include "menu/zoom.h"
#include "window/main_window.h"

namespace orvane {

namespace {

struct MenuAction {
  enum class Kind {
    reload,
    zoom,
    navigate,
    open_service_page,
    open_app_url,
    find,
    print,
    reset_permissions
  };
  std::string_view id;
  Kind kind;
  std::string_view path;  // navigate and open_service_page: a path on the service
  double zoom_delta = 0.0;
  bool zoom_reset = false;
};

constexpr MenuAction reload(std::string_view id) {
  return {id, MenuAction::Kind::reload, {}};
}
constexpr MenuAction zoom(std::string_view id, double delta, bool reset) {
  return {id, MenuAction::Kind::zoom, {}, delta, reset};
}
constexpr MenuAction navigate(std::string_view id, std::string_view path) {
  return {id, MenuAction::Kind::navigate, path};
}
constexpr MenuAction open_in_browser(std::string_view id, std::string_view path) {
  return {id, MenuAction::Kind::open_service_page, path};
}
constexpr MenuAction open_app_in_browser(std::string_view id) {
  return {id, MenuAction::Kind::open_app_url, {}};
}
constexpr MenuAction on_page(std::string_view id, MenuAction::Kind kind) {
  return {id, kind, {}};
}

// clang-format off
constexpr MenuAction ACTIONS[] = {
    reload("reload"),
    zoom("zoom_in",                ZOOM_STEP, false),
    zoom("zoom_out",               -ZOOM_STEP, false),
    zoom("zoom_reset",             0.0, true),
    navigate("go_home",            "/app"),
    navigate("go_matters",         "/app/matters"),
    navigate("go_files",           "/app/vault"),
    navigate("go_calendar",        "/app/calendar"),
    navigate("go_billing",         "/app/billing"),
    navigate("go_assistant",       "/app/assistant"),
    navigate("go_tasks",           "/app/tasks"),
    navigate("go_compliance",      "/app/compliance"),
    navigate("new_matter",         "/app/matters/new"),
    navigate("new_invoice",        "/app/billing/new"),
    navigate("upload",             "/app/vault"),
    navigate("settings",           "/app/settings"),
    navigate("help_centre",        "/app/help"),
    open_in_browser("updates",     "/download"),
    open_in_browser("help_legal",  "/legal"),
    open_app_in_browser("help_browser"),
    on_page("find",                MenuAction::Kind::find),
    on_page("print",               MenuAction::Kind::print),
    on_page("reset_permissions",   MenuAction::Kind::reset_permissions),
};
// clang-format on

void reload_main(shell::App& app) {
  shell::WebView* view = main_web_view(app);
  if (!view) return;
  // Reloads whatever the page shows, which need not be the hosted application. A page that
  // stands in for an address the window could not reach reloads that address.
  (void)view->reload();
}

// Find and print act on the page the main window shows, whatever it is.
void on_main_page(shell::App& app, MenuAction::Kind kind) {
  shell::WebView* view = main_web_view(app);
  if (!view) return;
  (void)(kind == MenuAction::Kind::find ? view->find_in_page() : view->print());
}

void perform(shell::App& app, const MenuAction& action) {
  switch (action.kind) {
    case MenuAction::Kind::reload:
      reload_main(app);
      return;
    case MenuAction::Kind::zoom:
      apply_zoom(app, action.zoom_delta, action.zoom_reset);
      return;
    case MenuAction::Kind::navigate:
      navigate_main(app, action.path);
      return;
    // Opening needs no window. Only the request matters: when no application takes the URL
    // there is nothing useful to tell the user from a menu.
    case MenuAction::Kind::open_service_page:
      (void)app.open_url(service_url(action.path));
      return;
    case MenuAction::Kind::open_app_url:
      (void)app.open_url(APP_URL);
      return;
    case MenuAction::Kind::find:
    case MenuAction::Kind::print:
      on_main_page(app, action.kind);
      return;
    // Needs no window: the answers are the program's, not the page's.
    case MenuAction::Kind::reset_permissions:
      (void)app.forget_site_permissions();
      return;
  }
}

}  // namespace

void handle_menu_event(shell::App& app, const std::string& id) {
  for (const MenuAction& action : ACTIONS) {
    if (action.id == id) {
      perform(app, action);
      return;
    }
  }
}

}  // namespace orvane
