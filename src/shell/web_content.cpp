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
// can never reach again, so its dialogs either say who asks or do not show at all.
constexpr std::string_view DIALOG_WRAPPERS = R"JS((() => {
  'use strict';
  const apply = Reflect.apply, define = Object.defineProperty, own = window;
  const descriptor = Object.getOwnPropertyDescriptor(own, 'origin');
  const originOf = descriptor ? descriptor.get : undefined;
  const MARK = '\u0001';
  const who = () => {
    try { return typeof originOf === 'function' ? apply(originOf, own, []) : 'null'; }
    catch (_) { return 'null'; }
  };
  const tagged = (message) => MARK + who() + MARK + (message === undefined ? '' : message);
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

}  // namespace

bool is_service_document(const Url& url, std::string_view service_host) {
  return url.scheme == "https" && url.has_host && !service_host.empty() && url.host == service_host;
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

Requester requester_of_new_window(std::optional<std::string_view> referrer,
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

bool may_load_local_page(std::string_view target, std::string_view current_document,
                         bool requested_by_shell) {
  if (!is_local_page_address(target) || requested_by_shell) return true;
  return origin_of(current_document, LOCAL_ORIGIN).kind == OriginKind::local;
}

std::string_view dialog_wrapper_script() {
  return DIALOG_WRAPPERS;
}

ScriptDialogText read_script_dialog(std::string_view text, std::string_view current_document) {
  ScriptDialogText dialog{std::string(UNNAMED_ASKER), std::string(text)};
  if (text.empty() || text.front() != DIALOG_MARK) return dialog;
  const std::size_t end = text.find(DIALOG_MARK, 1);
  if (end == std::string_view::npos) return dialog;
  dialog.message = std::string(text.substr(end + 1));
  auto origin = parse_url(text.substr(1, end - 1));
  if (!origin) return dialog;
  auto page = parse_url(current_document);
  if (page && same_origin(*origin, *page))
    dialog.asker.clear();
  else if (origin->has_host && !origin->host.empty())
    dialog.asker = origin->host;
  return dialog;
}

}  // namespace orvane::shell
