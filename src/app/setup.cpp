#include "app/setup.h"

#include <cstdio>

#include "config/client_config.h"
#include "config/pages.h"
#include "config/permissions.h"
#include "config/service.h"
#include "config/window_icon.h"
#include "menu/app_menu.h"
#include "menu/dispatch.h"
#include "menu/zoom.h"
#include "shell/facilities.h"
#include "window/connectivity.h"
#include "window/downloads.h"
#include "window/handed_address.h"
#include "window/handoff.h"
#include "window/main_window.h"
#include "window/place.h"
#include "window/sign_in.h"
#include "window/window_state.h"

namespace orvane {

shell::Result<void> handle_setup(shell::App& app) {
  // The check waits on the network, a name look-up and a TCP handshake, and so does the first
  // page's own load in the engine's network process: each pays for its own look-up, with no cache
  // shared between them. The page goes out at once, on the guess that the service answers, and
  // the check's answer only decides what is shown should it not.
  is_online(app, [](shell::App& a, bool online) { answer_start(a, online); });
  auto window = create_main_window(app, first_start_address(restored_place(app)));
  if (!window) return window.error();
  return build_app_menu(app);
}

shell::AppDescription describe_app() {
  shell::AppDescription description;
  description.plugins.push_back(shell::make_opener_plugin());
  description.plugins.push_back(shell::make_dialog_plugin());
  description.plugins.push_back(make_window_state_plugin());
  description.plugins.push_back(make_place_plugin());
  description.plugins.push_back(make_sign_in_plugin());
  description.state.manage<Zoom>();
  description.state.manage<DownloadReservations>();
  description.state.manage<HandoffBudget>();
  description.state.manage<StartRequest>();
  description.setup = handle_setup;
  description.menu_listener = handle_menu_event;
  description.open = [](shell::App& app, const std::vector<std::string>& addresses) {
    for (const std::string& line : handle_open(app, addresses))
      std::fprintf(stderr, "%s\n", line.c_str());
  };
  return description;
}

shell::AppContext make_app_context() {
  shell::AppContext context;
  context.config = client_config().app;
  context.permissions = {grant_table(), denial_table(), facility_scopes()};
  context.window_icon = make_window_icon();
  context.local_handler = [](std::string_view url) { return serve_local_page(url); };
  context.service_host = std::string(APP_HOST);
  context.notification_origins = notification_origins();
  context.sign_in_hosts = sign_in_hosts();
  context.windows_account_sign_in = WINDOWS_ACCOUNT_SIGN_IN;
  return context;
}

}  // namespace orvane
