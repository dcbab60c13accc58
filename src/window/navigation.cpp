#include "window/navigation.h"

#include "menu/dispatch.h"
#include "orvane/build_config.h"

namespace orvane {

bool is_service_url(const shell::Url& url) {
  return url.scheme == "https" && url.has_host && url.host == APP_HOST;
}

bool is_allowed_url(const shell::Url& url) {
  if (is_service_url(url)) return true;
  if ((url.scheme == "http" || url.scheme == "https") && url.has_host && url.host == LOCAL_HOST)
    return true;
  return url.scheme == "about" || url.scheme == "blob" || url.scheme == "data" ||
         url.scheme == LOCAL_SCHEME;
}

bool handle_navigation(shell::App& app, std::string_view url_text) {
  // Text that does not parse is an address nobody can vouch for: it neither loads here nor
  // goes to another program.
  auto url = shell::parse_url(url_text);
  if (!url) return false;
  if (is_allowed_url(*url)) return true;
  // The navigation stays cancelled whether or not the browser could be started.
  (void)app.open_url(url->serialize());
  return false;
}

bool handle_new_window(shell::App& app, std::string_view url_text) {
  auto url = shell::parse_url(url_text);
  if (!url) return false;
  if (!is_allowed_url(*url)) {
    (void)app.open_url(url->serialize());
    return false;
  }
  // The main window can only be sent to a path on the service. The other addresses that may
  // stay in the window (about:, blob:, data: and the built-in pages) have no such path: glued
  // to the service's host they would name a page that does not exist, and a blob belongs to the
  // page that made it, so a browser could not open it either. Such a request has no effect.
  if (is_service_url(*url)) navigate_main(app, url->path);
  return false;
}

}  // namespace orvane
