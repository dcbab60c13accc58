#include "window/main_window.h"

#include "app/endpoints.h"
#include "config/client_config.h"
#include "orvane/build_config.h"
#include "window/download_notice.h"
#include "window/downloads.h"
#include "window/navigation.h"

namespace orvane {

std::string desktop_user_agent() {
  return "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
         "Gecko) Version/17.0 Safari/605.1.15 ORVANEDesktop/" +
         client_config().app.package.version;
}

shell::StartAddress start_address(bool online) {
  if (online) return {shell::StartAddress::Kind::external, std::string(APP_URL)};
  return {shell::StartAddress::Kind::local, "offline.html"};
}

std::vector<std::string> notification_origins() {
  return {service_url("")};
}

shell::Result<shell::Window*> create_main_window(shell::App& app, shell::StartAddress start) {
  shell::WindowSpec spec;
  spec.label = MAIN_WINDOW;
  spec.start = std::move(start);
  spec.title = client_config().app.package.name;
  spec.inner_width = 1440;
  spec.inner_height = 900;
  spec.min_width = 1000;
  spec.min_height = 680;
  spec.user_agent = desktop_user_agent();
  spec.on_navigation = [](shell::App& a, std::string_view url) {
    return handle_navigation(a, url);
  };
  spec.on_new_window = [](shell::App& a, std::string_view url) {
    return handle_new_window(a, url);
  };
  spec.on_download = [](shell::App& a, shell::DownloadEvent& e) {
    const bool proceed = handle_download(a, e);
    announce_download(a, e);
    return proceed;
  };
  return app.create_window(std::move(spec));
}

}  // namespace orvane
