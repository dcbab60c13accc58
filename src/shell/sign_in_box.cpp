#include "shell/sign_in_box.h"

#include <cstdint>

#include "shell/encoding.h"

namespace orvane::shell {

namespace {

constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

// The length of the UTF-8 sequence that `lead` starts; the text is well-formed by then.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  return 4;
}

std::uint32_t code_point(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  std::uint32_t value = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i)
    value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  return value;
}

// Line breaks, tabs and the like would lay out a server's words as lines of the program's own.
bool breaks_the_line(std::uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x85;
}

// Marks and overrides of direction let a server's words show in another order than they are
// read, and so pass for something else (a host that reads backwards).
bool reorders(std::uint32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool is_default_port(std::uint16_t port) {
  return port == 0 || port == 80 || port == 443;
}

// The host as the user reads it, with the port when the address names one; an IPv6 address in
// brackets, so that its colons are not taken for the port's.
std::string shown_host(std::string_view host, std::uint16_t port, bool always_port) {
  std::string shown = plain_line(host, HOST_SHOWN);
  if (shown.empty()) return "An unnamed server";
  if (shown.find(':') != std::string::npos) {
    shown.insert(shown.begin(), '[');
    shown.push_back(']');
  }
  if (always_port || !is_default_port(port)) shown.append(":").append(std::to_string(port));
  return shown;
}

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string realm_of_challenge(std::string_view challenge) {
  // Parameters follow the scheme's name, separated by commas; a quoted value may hold commas
  // and escaped quotes of its own, so the text is read one parameter at a time.
  std::size_t at = 0;
  while (at < challenge.size() && !is_space(challenge[at])) ++at;
  while (at < challenge.size()) {
    while (at < challenge.size() && (is_space(challenge[at]) || challenge[at] == ',')) ++at;
    const std::size_t name_start = at;
    while (at < challenge.size() && challenge[at] != '=' && challenge[at] != ',' &&
           !is_space(challenge[at]))
      ++at;
    std::string name(challenge.substr(name_start, at - name_start));
    for (char& c : name) c = lower(c);
    while (at < challenge.size() && is_space(challenge[at])) ++at;
    if (at >= challenge.size() || challenge[at] != '=') continue;
    ++at;
    while (at < challenge.size() && is_space(challenge[at])) ++at;
    std::string value;
    if (at < challenge.size() && challenge[at] == '"') {
      for (++at; at < challenge.size() && challenge[at] != '"'; ++at) {
        if (challenge[at] == '\\' && at + 1 < challenge.size()) ++at;
        value.push_back(challenge[at]);
      }
      if (at < challenge.size()) ++at;
    } else {
      while (at < challenge.size() && challenge[at] != ',' && !is_space(challenge[at]))
        value.push_back(challenge[at++]);
    }
    if (name == "realm") return value;
  }
  return {};
}

SignInAnswer answer_for(SignInScheme scheme) {
  switch (scheme) {
    case SignInScheme::basic:
    case SignInScheme::digest:
    case SignInScheme::ntlm:
      return SignInAnswer::ask;
    // Negotiate wants a ticket of the desktop's Kerberos login, which a typed password cannot
    // stand in for; the engine uses the ticket by itself when there is one. Without it the
    // server's own page says what to do.
    case SignInScheme::negotiate:
    // The program offers no certificate of the user's: the connection goes on without one, and a
    // server that insists refuses with a page of its own, as it would in a browser with none.
    case SignInScheme::client_certificate:
    // A scheme the engine cannot name has no box that could answer it.
    case SignInScheme::other:
      return SignInAnswer::go_on_without;
    // Only a certificate the program offered could need a PIN, and it offers none.
    case SignInScheme::certificate_pin:
    // A certificate that the system's store does not vouch for is never taken on anyone's word:
    // the certificate error page is the only answer to it.
    case SignInScheme::server_trust:
      return SignInAnswer::cancel;
  }
  return SignInAnswer::cancel;
}

SignInBox sign_in_box(const SignInChallenge& challenge, std::string_view service_host,
                      std::string_view product) {
  SignInBox box;
  const std::string product_name(product);
  if (challenge.for_proxy) {
    const std::string host = shown_host(challenge.host, challenge.port, true);
    box.title = "Sign in to the proxy";
    box.heading = "The proxy " + host + " asks for a user name and password.";
  } else {
    const std::string host = shown_host(challenge.host, challenge.port, false);
    const bool service = challenge.secure && !service_host.empty() &&
                         equals_ignoring_ascii_case(challenge.host, service_host) &&
                         is_default_port(challenge.port);
    box.title = service ? "Sign in to " + product_name : "Sign in to " + host;
    box.heading = host + " asks for a user name and password.";
    if (!service) box.other_site = "This is another site, not " + product_name + ".";
  }
  const std::string realm = plain_line(challenge.realm, REALM_SHOWN);
  if (!realm.empty()) box.realm = "It says: \xE2\x80\x9C" + realm + "\xE2\x80\x9D";
  if (challenge.retry) box.retry = "That user name and password were not accepted. Try again.";
  box.offer_remember = challenge.can_save;
  return box;
}

std::string plain_line(std::string_view text, std::size_t max_chars) {
  const std::string repaired = repair_utf8(text);
  std::string line;
  line.reserve(repaired.size());
  std::size_t chars = 0;
  bool space_pending = false;
  for (std::size_t i = 0; i < repaired.size();) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(repaired[i]));
    const std::string_view sequence = std::string_view(repaired).substr(i, length);
    i += length;
    const std::uint32_t c = code_point(sequence);
    if (reorders(c)) continue;
    if (c == ' ' || breaks_the_line(c)) {
      space_pending = !line.empty();
      continue;
    }
    if (chars + (space_pending ? 1 : 0) >= max_chars) {
      line += ELLIPSIS;
      return line;
    }
    if (space_pending) {
      line += ' ';
      ++chars;
      space_pending = false;
    }
    line += sequence;
    ++chars;
  }
  return line;
}

}  // namespace orvane::shell
