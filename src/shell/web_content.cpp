#include "shell/web_content.h"

#include "shell/permissions.h"

namespace orvane::shell {

namespace {

bool same_origin(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.has_host == b.has_host && a.host == b.host && a.port == b.port;
}

bool has_scheme(std::string_view text, std::string_view scheme) {
  if (text.size() <= scheme.size() || text[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

constexpr std::string_view UNNAMED_ASKER = "An embedded page";

// The wrappers take what they call from the frame before any of its scripts run, and call it
// with the frame's own window, so nothing the frame changes later reaches them. The origin is
// read through the getter taken at the same time: a frame can shadow `origin`, not this. A
// frame may replace or delete its wrappers, as pages do with their dialogs; what they wrap it
// can never reach again, so its dialogs either say who asks or do not show at all. The tag is
// only ever joined with `+` on strings: no method a page could replace sees it, and the source
// of the wrappers, which a page can read, names the tag without holding it.
constexpr std::string_view DIALOG_WRAPPERS_BEGIN = R"JS((() => {
  'use strict';
  const apply = Reflect.apply, define = Object.defineProperty, own = window;
  const descriptor = Object.getOwnPropertyDescriptor(own, 'origin');
  const originOf = descriptor ? descriptor.get : undefined;
  const MARK = '\u0001';
  const TAG = ')JS";
constexpr std::string_view DIALOG_WRAPPERS_END = R"JS(';
  const who = () => {
    try { return typeof originOf === 'function' ? apply(originOf, own, []) : 'null'; }
    catch (_) { return 'null'; }
  };
  const tagged = (message) => TAG + who() + MARK + (message === undefined ? '' : '' + message);
  const alert = own.alert, confirm = own.confirm, prompt = own.prompt;
  const wrappers = {
    alert: function alert_(message) { apply(alert, own, [tagged(message)]); },
    confirm: function confirm_(message) { return apply(confirm, own, [tagged(message)]); },
    prompt: function prompt_(message, value) {
      return apply(prompt, own, [tagged(message), value === undefined ? '' : value]);
    },
  };
  for (const name of ['alert', 'confirm', 'prompt']) {
    if (typeof own[name] !== 'function') continue;
    define(own, name, { value: wrappers[name], enumerable: true, writable: true,
                        configurable: true });
  }
})();
)JS";

constexpr std::string_view MAIN_FRAME_KIND = "top";
constexpr std::string_view OTHER_FRAME_KIND = "frame";

// The text of the tag as the script writes it inside single quotes: the secret is letters and
// digits, the marks are escapes. A secret of anything else is left out, and then no dialog of
// this run can prove where it came from.
std::string script_tag(std::string_view secret, bool main_frame) {
  for (const char c : secret)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      return script_tag("", main_frame);
  return "\\u0001" + std::string(secret) + "\\u0001" +
         std::string(main_frame ? MAIN_FRAME_KIND : OTHER_FRAME_KIND) + "\\u0001";
}

}  // namespace

bool is_https_page(const Url& url) {
  return url.scheme == "https" && url.has_host && !url.host.empty();
}

bool is_service_document(const Url& url, std::string_view service_host) {
  return is_https_page(url) && !service_host.empty() && url.host == service_host;
}

bool is_page_document_request(std::optional<std::string_view> fetch_dest,
                              std::string_view request_url, std::string_view page_url,
                              std::optional<std::string_view> redirected_from,
                              std::string_view last_page_request) {
  if (fetch_dest) return *fetch_dest == "document";
  if (request_url == page_url) return true;
  if (!redirected_from) return false;
  return *redirected_from == page_url ||
         (!last_page_request.empty() && *redirected_from == last_page_request);
}

bool stops_page_request(std::string_view request_url, std::string_view service_host) {
  auto url = parse_url(request_url);
  // What our parser cannot read, nobody here can vouch for.
  if (!url) return true;
  if (url->scheme == "http") return true;
  if (url->scheme == "https") return !is_service_document(*url, service_host);
  return false;
}

bool is_listed_host(std::string_view host, const std::vector<std::string>& hosts) {
  if (host.empty()) return false;
  for (const std::string& entry : hosts) {
    if (entry.empty()) continue;
    if (entry.front() != '.') {
      if (host == entry) return true;
      continue;
    }
    const std::string_view domain = std::string_view(entry).substr(1);
    if (domain.empty()) continue;
    if (host == domain) return true;
    if (host.size() > entry.size() && host.ends_with(entry)) return true;
  }
  return false;
}

bool passes_for_sign_in(std::string_view request_url, std::string_view service_host,
                        const std::vector<std::string>& sign_in_hosts,
                        std::optional<std::string_view> redirected_from,
                        std::optional<std::string_view> referrer, std::string_view main_document) {
  if (sign_in_hosts.empty()) return false;
  auto url = parse_url(request_url);
  if (!url || !is_https_page(*url)) return false;
  if (is_listed_host(url->host, sign_in_hosts)) return true;
  // A redirect is judged as the window judges it: by the page the window shows, not by where
  // the chain has been. From a sign-in page it may go on to any https host; from the service's
  // page, the program's own pages or none, only to a sign-in host. Passing it because the chain
  // went through a provider would let the provider's open redirect reach a host that the window
  // then sends to the browser, after that host has had the request.
  if (redirected_from) {
    auto shown = parse_url(main_document);
    return shown && is_https_page(*shown) && !is_service_document(*shown, service_host);
  }
  if (referrer && !referrer->empty()) {
    auto from = parse_url(*referrer);
    if (!from || !is_https_page(*from)) return false;
    if (is_listed_host(from->host, sign_in_hosts)) return true;
    // A firm's own server that the provider handed the user to hands on in turn.
    auto shown = parse_url(main_document);
    return shown && is_https_page(*shown) && !is_service_document(*shown, service_host) &&
           same_origin(*shown, *from);
  }
  return false;
}

Requester requester_by_referrer(std::optional<std::string_view> referrer,
                                std::string_view current_document) {
  if (!referrer || referrer->empty()) return Requester::unknown;
  auto from = parse_url(*referrer);
  auto page = parse_url(current_document);
  if (!from || !page) return Requester::unknown;
  return same_origin(*from, *page) ? Requester::page : Requester::frame;
}

bool is_local_page_address(std::string_view url) {
  auto parsed = parse_url(url);
  // The engine hands over canonical addresses; one that does not read as an address is judged
  // by its scheme alone.
  return parsed ? parsed->scheme == LOCAL_SCHEME : has_scheme(url, LOCAL_SCHEME);
}

bool is_shell_load(std::string_view requested, std::string_view reported) {
  if (requested.empty()) return false;
  if (requested == reported) return true;
  auto asked = parse_url(requested);
  auto seen = parse_url(reported);
  return asked && seen && asked->serialize() == seen->serialize();
}

const std::string& splash_page_address() {
  static const std::string address = std::string(LOCAL_ORIGIN) + "/index.html";
  return address;
}

bool shows_no_page(std::string_view shown_document) {
  return shown_document.empty() || shown_document == "about:blank" ||
         shown_document == splash_page_address();
}

bool is_program_load(bool asked_by_shell, std::string_view shown_document) {
  return asked_by_shell || shows_no_page(shown_document) ||
         origin_of(shown_document, LOCAL_ORIGIN).kind == OriginKind::local;
}

std::string address_of(const StartAddress& address) {
  std::string uri = address.value;
  if (address.kind == StartAddress::Kind::local) {
    while (!uri.empty() && uri.front() == '/') uri.erase(0, 1);
    uri = std::string(LOCAL_ORIGIN) + "/" + uri;
  }
  return uri;
}

bool may_load_local_page(std::string_view target, std::string_view current_document,
                         bool requested_by_shell) {
  if (!is_local_page_address(target) || requested_by_shell) return true;
  return origin_of(current_document, LOCAL_ORIGIN).kind == OriginKind::local;
}

std::string dialog_wrapper_script(std::string_view secret, bool main_frame) {
  return std::string(DIALOG_WRAPPERS_BEGIN) + script_tag(secret, main_frame) +
         std::string(DIALOG_WRAPPERS_END);
}

ScriptDialogText read_script_dialog(std::string_view text, std::string_view secret,
                                    std::string_view service_host) {
  ScriptDialogText dialog{std::string(UNNAMED_ASKER), std::string(text)};
  const std::string proof = std::string(1, DIALOG_MARK) + std::string(secret) + DIALOG_MARK;
  if (secret.empty() || !text.starts_with(proof)) return dialog;
  std::string_view rest = text.substr(proof.size());
  const std::size_t kind_end = rest.find(DIALOG_MARK);
  if (kind_end == std::string_view::npos) return dialog;
  const std::string_view kind = rest.substr(0, kind_end);
  rest = rest.substr(kind_end + 1);
  const std::size_t origin_end = rest.find(DIALOG_MARK);
  if (origin_end == std::string_view::npos) return dialog;
  dialog.message = std::string(rest.substr(origin_end + 1));
  auto origin = parse_url(rest.substr(0, origin_end));
  if (!origin) return dialog;
  const auto local = parse_url(LOCAL_ORIGIN);
  const bool own_origin =
      is_service_document(*origin, service_host) || (local && same_origin(*origin, *local));
  if (kind == MAIN_FRAME_KIND && own_origin)
    dialog.asker.clear();
  else if (origin->has_host && !origin->host.empty())
    dialog.asker = origin->host;
  return dialog;
}

}  // namespace orvane::shell
