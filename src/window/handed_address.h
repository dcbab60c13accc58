#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace orvane {

// Another program hands the program an address: a link in a mail, a button on one of the
// service's pages that says "Open in the desktop app", a script. Nothing that arrives this way
// is trusted: whoever can start a program or reach the session bus can send anything.
struct HandedAddress {
  enum class Kind {
    service,    // an address of the service, for the window
    elsewhere,  // an http or https address of another host, for the default browser
    ignored,    // nothing that the program opens
  };
  Kind kind = Kind::ignored;
  // service and elsewhere: the address as this program's URL parser writes it.
  std::string url;
  // ignored: why, in a few words for the line on standard error.
  std::string reason;
};

// The longest address that the program takes from another program. The service's own addresses
// are far shorter; anything longer is somebody probing.
inline constexpr std::size_t MAX_HANDED_ADDRESS = 4096;

// What `text` comes to:
// - "https://" + APP_HOST + path, with neither user name, password nor port: service;
// - LINK_SCHEME + ":" + path ("orvane-desktop:/app/matters/42"): service, at that path, with its
//   query and fragment;
// - http or https on any other host: elsewhere;
// - anything else ignored: the built-in pages' addresses, file:, javascript:, data: and every
//   other scheme, the service's host over http or with a port or credentials, the link scheme in
//   any other form, text over MAX_HANDED_ADDRESS or that does not parse as an address.
HandedAddress read_handed_address(std::string_view text);

// The line on standard error for an address that was ignored: the start of the text, with
// anything that is not printable ASCII escaped, so that no terminal can be driven by it.
std::string ignored_line(std::string_view text, std::string_view reason);

// The hook for addresses handed over by other programs, at start or while the program runs.
// Addresses of the service go to the main window, which comes to the front; other hosts' web
// addresses go to the default browser under the hand-off rules, as if the page itself had asked
// without a click; the rest changes nothing. Answers a line for each address ignored.
std::vector<std::string> handle_open(shell::App& app, const std::vector<std::string>& addresses);

}  // namespace orvane
