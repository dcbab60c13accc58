#pragma once

// The program's own box for HTTP sign-in: what it does with a site's or a proxy's challenge and
// what the box says, decided from plain values. The backend only builds the widgets and answers
// the engine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::shell {

// How a server wants the user to prove who they are, as the engine reports it.
enum class SignInScheme {
  basic,
  digest,
  ntlm,
  negotiate,
  client_certificate,
  certificate_pin,
  server_trust,
  other,
};

// What the program does with a challenge.
enum class SignInAnswer {
  // The sign-in box: the user types a user name and a password.
  ask,
  // On without a credential: the server's own refusal page shows, or the request goes without
  // the certificate that was asked for.
  go_on_without,
  // The load stops.
  cancel,
};

SignInAnswer answer_for(SignInScheme scheme);

// A challenge as the engine reports it. Host and realm come from the network: hostile text.
struct SignInChallenge {
  bool for_proxy = false;
  std::string_view host;
  std::uint16_t port = 0;
  // Whether the challenge came over https, which the service's own always does.
  bool secure = false;
  std::string_view realm;
  bool retry = false;
  bool can_save = false;
};

// What the box shows. An empty line is not shown.
struct SignInBox {
  std::string title;
  // Who asks: the site's host, or the proxy's host and port.
  std::string heading;
  // That another site, not the service, asks.
  std::string other_site;
  // The realm, quoted as the server's own words.
  std::string realm;
  // That the previous answer was refused.
  std::string retry;
  bool offer_remember = false;
};

// `service_host` is the host of the service the window is for, `product` the program's name.
SignInBox sign_in_box(const SignInChallenge& challenge, std::string_view service_host,
                      std::string_view product);

// The realm of a Basic challenge as a server sends it in WWW-Authenticate ("Basic
// realm=\"Firm\""), for engines that hand over the header rather than the realm: the quoted
// string unescaped, or a bare token; empty when the challenge names none. The text is the
// server's, to be shown through sign_in_box only.
std::string realm_of_challenge(std::string_view challenge);

// Text of unknown bytes made one plain line: UTF-8 repaired, line breaks and other controls made
// spaces, the characters that reorder text dropped, runs of spaces made one, ends trimmed, and
// cut with an ellipsis after `max_chars` characters.
std::string plain_line(std::string_view text, std::size_t max_chars);

// The longest a realm is shown, in characters; a host is never longer than a name may be.
inline constexpr std::size_t REALM_SHOWN = 100;
inline constexpr std::size_t HOST_SHOWN = 253;

}  // namespace orvane::shell
