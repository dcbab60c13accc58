#include "window/main_window.h"

#include <utility>

#include "config/client_config.h"
#include "config/pages.h"
#include "config/service.h"
#include "menu/zoom.h"
#include "shell/encoding.h"
#include "shell/main_thread.h"
#include "shell/web_content.h"
#include "window/download_notice.h"
#include "window/download_origin.h"
#include "window/downloads.h"
#include "window/navigation.h"
#include "window/recovery.h"
#include "window/sign_in.h"

namespace orvane {

std::string desktop_user_agent() {
  return "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
         "Gecko) Version/17.0 Safari/605.1.15 ORVANEDesktop/" +
         client_config().app.package.version;
}

shell::StartAddress start_address(bool online, const std::optional<std::string>& asked) {
  if (online) return {shell::StartAddress::Kind::external, asked.value_or(std::string(APP_URL))};
  return {shell::StartAddress::Kind::local,
          asked ? offline_page_waiting_for(*asked) : "offline.html"};
}

std::vector<std::string> notification_origins() {
  return {service_url("")};
}

shell::Result<shell::Window*> create_main_window(shell::App& app,
                                                 std::optional<shell::StartAddress> start) {
  shell::WindowSpec spec;
  spec.label = MAIN_WINDOW;
  spec.start = std::move(start);
  spec.title = client_config().app.package.name;
  spec.inner_width = 1440;
  spec.inner_height = 900;
  spec.min_width = 1000;
  spec.min_height = 680;
  spec.user_agent = desktop_user_agent();
  spec.on_navigation = [](shell::App& a, const shell::NavigationRequest& request) {
    return handle_navigation(a, request);
  };
  spec.on_new_window = [](shell::App& a, const shell::NavigationRequest& request) {
    return handle_new_window(a, request);
  };
  spec.on_download = [](shell::App& a, shell::DownloadEvent& e) {
    if (!admit_download(e)) return false;
    const bool proceed = handle_download(a, e);
    announce_download(a, e);
    return proceed;
  };
  spec.on_popup = [](shell::App& a, const shell::NavigationRequest& request) {
    return sign_in_popup(a, request);
  };
  spec.on_page_failure = [](const shell::PageFailure& f) { return stand_in_page(f); };
  spec.stands_in_for = [](std::string_view url) { return stands_in_for(url); };
  // Step by step through the menu's own zoom, so that the wheel and Ctrl+= share one factor.
  spec.on_zoom_steps = [](shell::App& a, int steps) {
    for (int i = 0; i < steps; ++i) apply_zoom(a, ZOOM_STEP, false);
    for (int i = 0; i > steps; --i) apply_zoom(a, -ZOOM_STEP, false);
  };
  return app.create_window(std::move(spec));
}

shell::WebView* main_web_view(shell::App& app) {
  shell::Window* window = app.window(MAIN_WINDOW);
  return window ? window->webview() : nullptr;
}

void load_start_address(shell::App& app, const shell::StartAddress& start) {
  // Closed before the address was known: there is nothing left to show it in.
  shell::WebView* view = main_web_view(app);
  if (!view) return;
  // A load that cannot even start leaves the empty page; there is no better page to fall back on.
  (void)view->load(start);
}

shell::StartAddress first_start_address(std::optional<std::string> place) {
  return start_address(true, place);
}

std::optional<shell::StartAddress> start_after_check(bool online, std::string_view shown,
                                                     const std::optional<std::string>& asked) {
  if (online || !shell::shows_no_page(shown)) return std::nullopt;
  return start_address(false, asked);
}

void answer_start(shell::App& app, bool online) {
  shell::assert_main_thread();
  auto* request = app.state<StartRequest>();
  std::optional<std::string> asked;
  if (request) {
    request->answered = true;
    asked = std::exchange(request->address, std::nullopt);
  }
  shell::WebView* view = main_web_view(app);
  if (!view) return;
  // The place the last run was left at is not waited for: offline, the page that waits goes home.
  if (auto start = start_after_check(online, view->current_url(), asked))
    load_start_address(app, *start);
}

void show_service_address(shell::App& app, const std::string& address) {
  shell::assert_main_thread();
  shell::Window* window = app.window(MAIN_WINDOW);
  if (!window) return;
  auto* request = app.state<StartRequest>();
  if (request && !request->answered) request->address = address;
  if (shell::WebView* view = window->webview()) {
    // Loaded as the user's own request, not the page's, so that a page which is stuck, or whose
    // process has ended, cannot keep the address from the window. Before the window's first
    // frame it takes the place of the first page, which then never goes out.
    (void)view->load({shell::StartAddress::Kind::external, address});
  }
  // Whatever the window shows now, the user asked to see it.
  (void)window->show_and_focus();
}

void navigate_main(shell::App& app, std::string_view path) {
  shell::WebView* view = main_web_view(app);
  if (!view) return;
  // A page stuck in a script would never run this one: the shell's own load ends it instead.
  if (!view->is_responsive()) {
    (void)view->load({shell::StartAddress::Kind::external, service_url(path)});
    return;
  }
  const std::string script = "window.location.href = " + shell::script_string(service_url(path));
  // A failed evaluation leaves the page where it was; nothing is shown.
  (void)view->evaluate_script(script);
}

}  // namespace orvane
