#include "window/sign_in.h"

#include "config/client_config.h"
#include "config/service.h"
#include "shell/web_content.h"
#include "window/download_origin.h"
#include "window/downloads.h"
#include "window/main_window.h"
#include "window/navigation.h"

namespace orvane {

namespace {

bool is_web_page(const shell::Url& url) {
  return (url.scheme == "https" || url.scheme == "http") && url.has_host && !url.host.empty();
}

class SignInPlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return "sign-in"; }

  void on_page_address(shell::App& app, shell::Window& window, std::string_view address) override {
    auto bar =
        host_bar(address, [&app](std::string_view host) { return app.registrable_domain(host); });
    if (!bar) {
      (void)window.set_host_bar(std::nullopt);
      return;
    }
    // The way back is the user's own load of the service's home, which no page can hold up. A
    // popup's way back is to close it as its own close button does, which its page cannot
    // disarm as it could its script's window.close: the main window stays on the service's
    // page that opened it.
    bar->on_button = [&app, label = window.label()] {
      shell::Window* shown = app.window(label);
      if (!shown) return;
      if (label == SIGN_IN_WINDOW) {
        (void)shown->close();
      } else if (shell::WebView* view = shown->webview()) {
        (void)view->load({shell::StartAddress::Kind::external, std::string(APP_URL)});
      }
    };
    // A bar the window cannot show leaves the page as it is; nothing else depends on it.
    (void)window.set_host_bar(std::move(*bar));
  }
};

}  // namespace

const std::vector<std::string>& sign_in_hosts() {
  static const std::vector<std::string> hosts(SIGN_IN_HOSTS.begin(), SIGN_IN_HOSTS.end());
  return hosts;
}

bool stays_for_sign_in(const shell::Url& url, const shell::NavigationRequest& request,
                       const std::vector<std::string>& hosts) {
  using shell::Requester;
  if (hosts.empty() || !shell::is_https_page(url)) return false;
  // Frames keep their own rules; a frame that moves the page is not the page signing in.
  if (request.from != Requester::page || request.started_by == Requester::frame) return false;
  const bool listed = shell::is_listed_host(url.host, hosts);
  auto current = shell::parse_url(request.current_document);
  if (!current) return false;
  if (is_service_url(*current)) return listed;
  // Anything else that is not a sign-in page in turn: the program's own pages, for one.
  if (!shell::is_https_page(*current)) return false;
  if (listed) return true;
  // The provider hands the user on by itself; a link the user picks on its page is the user's
  // own way elsewhere, which belongs in the browser.
  return !(request.cause == shell::NavigationCause::link && request.user_gesture);
}

bool stays_for_sign_in(const shell::Url& url, const shell::NavigationRequest& request) {
  return stays_for_sign_in(url, request, sign_in_hosts());
}

bool opens_sign_in_popup(const shell::Url& url, const shell::NavigationRequest& request,
                         const std::vector<std::string>& hosts) {
  if (!shell::is_https_page(url) || !shell::is_listed_host(url.host, hosts)) return false;
  auto current = shell::parse_url(request.current_document);
  return request.from == shell::Requester::page && current && is_service_url(*current);
}

std::optional<shell::WindowSpec> sign_in_popup(shell::App& app,
                                               const shell::NavigationRequest& request) {
  auto url = shell::parse_url(request.url);
  if (!url || !opens_sign_in_popup(*url, request, sign_in_hosts()) || app.window(SIGN_IN_WINDOW))
    return std::nullopt;
  shell::WindowSpec spec;
  spec.label = SIGN_IN_WINDOW;
  spec.opener = MAIN_WINDOW;
  spec.title = client_config().app.package.name;
  spec.inner_width = 500;
  spec.inner_height = 600;
  spec.min_width = 360;
  spec.min_height = 420;
  spec.user_agent = desktop_user_agent();
  spec.on_navigation = [](shell::App& a, const shell::NavigationRequest& asked) {
    // Until its first page commits, the popup shows nothing of its own: what it loads, the
    // service's page asked for.
    shell::NavigationRequest from_service = asked;
    if (asked.current_document.empty() || asked.current_document == "about:blank")
      from_service.current_document = std::string(APP_URL);
    return handle_navigation(a, from_service);
  };
  spec.on_new_window = [](shell::App& a, const shell::NavigationRequest& asked) {
    return handle_new_window(a, asked);
  };
  spec.on_download = [](shell::App& a, shell::DownloadEvent& e) {
    return admit_download(e) && handle_download(a, e);
  };
  return spec;
}

std::optional<shell::HostBar> host_bar(std::string_view address, const SiteOf& site_of) {
  auto url = shell::parse_url(address);
  if (!url || !is_web_page(*url) || is_service_url(*url)) return std::nullopt;
  // The parsed host is already in its ASCII form (A-labels): letters from other scripts that
  // look like Latin ones cannot pass for a provider's name here. The site leads, as the part of
  // the name that nobody else can register: "orvane.example.evil.test" is evil.test's page,
  // whatever its first labels say.
  std::optional<std::string> site = site_of ? site_of(url->host) : std::nullopt;
  const auto within = [&](const std::string& name) {
    return url->host == name || (url->host.size() > name.size() && url->host.ends_with("." + name));
  };
  if (!site || site->empty() || !within(*site)) site = url->host;
  const bool encrypted = url->scheme == "https";
  shell::HostBar bar;
  bar.site = *site;
  bar.text = (url->host == *site ? std::string() : url->host + " \xe2\x80\x94 ") +
             (encrypted ? "encrypted connection" : "connection not encrypted");
  bar.button = "Return to " + client_config().app.package.name;
  return bar;
}

std::unique_ptr<shell::Plugin> make_sign_in_plugin() {
  return std::make_unique<SignInPlugin>();
}

}  // namespace orvane
