#include "menu/dispatch.h"

#include "app/endpoints.h"
#include "window/main_window.h"

namespace orvane {

void handle_menu_event(shell::App&, const std::string&) {}

void navigate_main(shell::App& app, std::string_view path) {
  shell::Window* window = app.window(MAIN_WINDOW);
  if (!window || !window->webview()) return;
  const std::string url = service_url(path);
  std::string script = "window.location.href = \"";
  for (char c : url) {
    if (c == '"' || c == '\\') script += '\\';
    script += c;
  }
  script += '"';
  // A failed evaluation leaves the page where it was; nothing is shown.
  (void)window->webview()->evaluate_script(script);
}

}  // namespace orvane
