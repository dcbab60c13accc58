#pragma once

// What the shell's two halves agree on: the window's process, where the hooks run, and the
// web process, where the page runs and a small extension of ours watches its requests and
// dialogs. Plain functions of text, so that both can use them and tests can read them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/url.h"

namespace orvane::shell {

// The web process's word to the window that it stopped a page-level request. The parameters are
// the address, the request's Referer ("" when it has none) and the first address of the chain of
// redirects it belongs to, all as text: the Referer names the document that started the
// navigation, which may be a frame's; the chain's start tells a load that the program began.
inline constexpr const char* STOPPED_NAVIGATION_MESSAGE = "orvane.navigation-stopped";
// The web process's word that a request of the page's own document starts a new chain (it is no
// redirect); the parameter is its address.
inline constexpr const char* CHAIN_STARTED_MESSAGE = "orvane.chain-started";
// What a stopped request is turned into. No scheme handler serves it, so the engine ends the
// navigation with an error before anything leaves, and the page that asked stays as it was.
inline constexpr std::string_view STOPPED_REQUEST_SCHEME = "orvane-stopped";
inline constexpr std::string_view STOPPED_REQUEST_URI = "orvane-stopped:navigation";
inline bool is_stopped_request(std::string_view url) {
  return url.size() > STOPPED_REQUEST_SCHEME.size() && url.starts_with(STOPPED_REQUEST_SCHEME) &&
         url[STOPPED_REQUEST_SCHEME.size()] == ':';
}
// The keys of the service's host and of the dialog secret in the extension's initialisation data.
inline constexpr const char* SERVICE_HOST_KEY = "service-host";
inline constexpr const char* DIALOG_SECRET_KEY = "dialog-secret";
inline constexpr const char* SIGN_IN_HOSTS_KEY = "sign-in-hosts";

// Whether `host` is on a list of host names: an entry equals it, or an entry ".domain" is the
// domain itself or a name that ends in "." + domain.
bool is_listed_host(std::string_view host, const std::vector<std::string>& hosts);

// An https address with a host: the only kind of page that takes part in a sign-in.
bool is_https_page(const Url& url);

// An https address on the service's host.
bool is_service_document(const Url& url, std::string_view service_host);

// Whether a request is the page's own document, as opposed to a frame's or a subresource's.
// `fetch_dest` is the request's Sec-Fetch-Dest, which the engine sets only for trustworthy
// addresses; without it a navigation of the page shows as the address the page is loading,
// and a redirect of it as coming from that address or from the page's last such request.
bool is_page_document_request(std::optional<std::string_view> fetch_dest,
                              std::string_view request_url, std::string_view page_url,
                              std::optional<std::string_view> redirected_from,
                              std::string_view last_page_request);

// Whether the web process stops a request of the page's own document before it leaves: any
// http or https address but the service's.
bool stops_page_request(std::string_view request_url, std::string_view service_host);

// Whether the web process lets a request of the page's own document that stops_page_request
// would stop leave after all, because the user may be signing in: an https address on a
// sign-in host; a redirect of it while the page the window shows (`main_document`, "" when this
// process has not shown one) is another site's https page, a sign-in page; or one that a page on
// a sign-in host started, or that page of another site, by its Referer. The window's
// navigation hook decides such a request at its response, with all it knows; this only keeps
// the request from dying early. With no sign-in hosts, nothing passes.
bool passes_for_sign_in(std::string_view request_url, std::string_view service_host,
                        const std::vector<std::string>& sign_in_hosts,
                        std::optional<std::string_view> redirected_from,
                        std::optional<std::string_view> referrer,
                        std::string_view main_document = {});

// Who started a navigation or asked for a new window, going by the request's Referer: the page
// itself when the referrer is of the same origin as the document the page shows. A frame of
// another site can only send its own origin or none, so anything else counts as unknown. A page
// whose referrer policy sends none is unknown too, and gets a frame's rules.
Requester requester_by_referrer(std::optional<std::string_view> referrer,
                                std::string_view current_document);

// An address under the scheme of the program's own pages.
bool is_local_page_address(std::string_view url);

// The program's splash page, shown while a window waits for the address to open.
const std::string& splash_page_address();

// Whether the window shows nobody's page: nothing yet, about:blank, or the splash that waits.
bool shows_no_page(std::string_view shown_document);

// Whether a load of the page's own document is the program's, as opposed to a page's: the shell
// itself asked for it, or the window shows nobody's page or one of the program's own pages,
// whose buttons are the program's.
bool is_program_load(bool asked_by_shell, std::string_view shown_document);

// The address a web view loads for `address`: an absolute URL as it is, and a path among the
// built-in pages under the program's own origin, however many slashes it starts with.
std::string address_of(const StartAddress& address);

// Whether the navigation the engine reports, to `reported`, is the load the shell itself asked
// for, of `requested` ("" when it asked for none). The engine reports the address as the URL
// standard serialises it (escapes added, a trailing slash after a bare host, host names in
// lower case and A-labels), so the two are compared as parsed, not as text.
bool is_shell_load(std::string_view requested, std::string_view reported);

// Whether the web view may move to an address of the program's own pages. Only the shell
// itself, or one of those pages, may take it there: a hosted page that could would have its
// code run next to the bridge, and would leave the user on a page with no way back.
bool may_load_local_page(std::string_view target, std::string_view current_document,
                         bool requested_by_shell);

// Script dialogs. In every frame where script runs, before the frame's own scripts, alert,
// confirm and prompt are wrapped so that their text reaches the window tagged with a secret of
// this run, whether the frame is the page's main frame, and the asking document's origin:
//   MARK secret MARK ("top" | "frame") MARK origin MARK message
// No frame can reach the unwrapped functions afterwards, nor read the secret. A frame where no
// script runs has no wrappers, but another frame can still open dialogs through it: such text
// comes without the secret, and however it starts, nobody can vouch for who asks.
inline constexpr char DIALOG_MARK = '\x01';
std::string dialog_wrapper_script(std::string_view secret, bool main_frame);

struct ScriptDialogText {
  // Empty when the dialog is the program's own: the service's main frame, or one of the program's
  // own pages, asks. Otherwise how the dialog names who asks: the host of the frame's site, or
  // "An embedded page" when it has none to show or nothing proves where the text came from.
  std::string asker;
  std::string message;
};

// Reads a dialog's text as it reaches the window. An empty secret proves nothing.
ScriptDialogText read_script_dialog(std::string_view text, std::string_view secret,
                                    std::string_view service_host);

}  // namespace orvane::shell
