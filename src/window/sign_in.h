#pragma once

// Signing in through an identity provider. The service sends the user to a sign-in host of the
// build's list; that provider may hand the user on to a firm's own server, which posts back, and
// the chain ends back on the service with its session cookie set in this window. All of that
// has to happen in the window, where the cookie is wanted, while the user can still see which
// site a page comes from: the window's own bar says so.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/url.h"

namespace orvane {

// The build's sign-in hosts, as the shell and the policy take them.
const std::vector<std::string>& sign_in_hosts();

// Whether a navigation of the page itself to `url`, an address that does not otherwise belong in
// the window, stays there as part of a sign-in, given the sign-in hosts `hosts`:
// - from the service, to a sign-in host, however the service sends it there;
// - from a sign-in page, to a sign-in host, or to any https address by a redirect, a form, or
//   script, but not by a link the user clicks;
// - never when a frame of the page starts it, and never over plain http.
bool stays_for_sign_in(const shell::Url& url, const shell::NavigationRequest& request,
                       const std::vector<std::string>& hosts);
bool stays_for_sign_in(const shell::Url& url, const shell::NavigationRequest& request);

// The label of the one sign-in popup.
inline constexpr std::string_view SIGN_IN_WINDOW = "sign-in";

// Whether a new-window request of the service's page, for `url`, is for a sign-in popup: an
// https page on a sign-in host, asked for by the service's page itself.
bool opens_sign_in_popup(const shell::Url& url, const shell::NavigationRequest& request,
                         const std::vector<std::string>& hosts);

// The main window's popup hook: the WindowSpec of the sign-in popup for a request that asks for one
// while none is open, else nothing. The popup is small, above the main window, and follows the
// navigation policy of the main window, its first page counting as opened from the service.
std::optional<shell::WindowSpec> sign_in_popup(shell::App& app,
                                               const shell::NavigationRequest& request);

// The registrable domain of a host, as the shell reads it from the Public Suffix List.
using SiteOf = std::function<std::optional<std::string>(std::string_view host)>;

// The bar above a window's page for the page at `address`, its button not yet given its action:
// none on the service's own pages and the program's; on any other web page the site it belongs
// to (its registrable domain by `site_of`, else its host), then its full host, and whether the
// connection is encrypted. Another site is never called secure: encryption says nothing of who
// is at the other end.
std::optional<shell::HostBar> host_bar(std::string_view address, const SiteOf& site_of);

// The facility that keeps each window's host bar in step with the page it shows.
std::unique_ptr<shell::Plugin> make_sign_in_plugin();

}  // namespace orvane
