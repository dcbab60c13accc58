/*
 * Turns URL text into separated, normalised components and writes them back as one string.
 * parse_url checks and trims the input, then Parser walks it byte by byte as a state machine that
 * follows the WHATWG URL Standard's basic parser without a base URL, so input lacking a scheme is
 * refused. Host text goes through parse_host, which settles on an IPv6 literal, an IPv4 address,
 * an ASCII domain name or, for other schemes, an opaque host. Components are percent-encoded as
 * they are collected, so Url::serialize has just separators to add. A failure at any stage ends
 * the parse with an error and no partial Url.
 */
#include "shell/url.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "platform/idna.h"
#include "shell/encoding.h"

namespace orvane::shell {
namespace {

constexpr int END = -1;  // the position just past the last character

// For these schemes a backslash counts as a slash, hosts are domain names or IP addresses rather
// than opaque text, and an empty path becomes "/".
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
bool is_hex_digit(int c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Expects a hex digit that the caller has already checked. Setting bit 0x20 folds 'A' to 'a', so
// both give 10.
int hex_value(int c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}
char to_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lower_case(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), to_lower);
  return out;
}
// The sign check keeps END, which is -1, from being cast to a char and matched as byte 0xFF.
bool contains_byte(std::string_view set, int c) {
  return c >= 0 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

// The percent-encode sets, each a superset of the one before it. Bytes of multi-byte UTF-8
// sequences are all above 0x7E, so encoding byte by byte is encoding code point by code point.
enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

// "%" is in none of the sets, so escapes already in the input pass through unchanged: "%20" stays
// "%20" and does not become "%2520".
bool in_set(unsigned char b, EncodeSet set) {
  if (b < 0x20 || b > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return contains_byte(" \"<>`", b);
    case EncodeSet::query:
      return contains_byte(" \"#<>", b);
    case EncodeSet::special_query:
      return contains_byte(" \"#<>'", b);
    case EncodeSet::path:
      return contains_byte(" \"#<>?^`{}", b);
    case EncodeSet::userinfo:
      return contains_byte(" \"#<>?^`{}/:;=@[\\]|", b);
  }
  return true;
}

void percent_encode(std::string& out, unsigned char b, EncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  if (!in_set(b, set)) {
    out += static_cast<char>(b);
    return;
  }
  out += '%';
  out += digits[b >> 4];
  out += digits[b & 0x0F];
}

std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  for (char c : text) percent_encode(out, static_cast<unsigned char>(c), set);
  return out;
}

// Decodes once and leaves a "%" that two hex digits do not follow as it is. The result can hold
// any byte, NUL and broken UTF-8 included, so callers have to check it afterwards.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) &&
        is_hex_digit(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Returns at least one part, an empty one for empty text, so back() can be called on the result
// unchecked. "a." gives "a" and "". The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Characters that would let a host smuggle in another part of the URL.
bool is_forbidden_host_byte(unsigned char b) {
  // The length is spelled out because the set begins with a NUL, at which a plain C string would
  // end.
  return contains_byte(std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17), b);
}
bool is_forbidden_domain_byte(unsigned char b) {
  return is_forbidden_host_byte(b) || b < 0x20 || b == '%' || b == 0x7F;
}

// --- IPv4 -------------------------------------------------------------------------------------

// Numbers are saturated well above 2^32: every larger value fails the same range checks, and
// the parts may be arbitrarily long.
constexpr std::uint64_t IPV4_SATURATION = std::uint64_t{1} << 40;

// Reads one part as hexadecimal after "0x", octal after a leading "0", decimal otherwise: "0x7f"
// and "0177" are both 127, while "09" is no number. A bare "0x" leaves no digits and counts as 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (radix == 16 && is_hex_digit(c)) {
      digit = hex_value(c);
    } else if (is_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    // Clamping in each round keeps the product far below 2^64, so it cannot wrap round to a small,
    // valid-looking value however many digits follow.
    value = std::min(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit),
                     IPV4_SATURATION);
  }
  return value;
}

bool ends_in_number(std::string_view text) {
  auto parts = split_on_dots(text);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

// Accepts one to four parts, the last of which fills all the bytes that the others leave. "127.1"
// has the numbers 127 and 1, and 1 + (127 << 24) is 127.0.0.1.
std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  auto parts = split_on_dots(text);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // With n parts the last may take 5 - n bytes: below 2^32 for one part, 2^24 for two, 256 for
  // four.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift > 0) out += '.';
  }
  return out;
}

// --- IPv6 -------------------------------------------------------------------------------------

using Ipv6 = std::array<std::uint16_t, 8>;

// Takes the text between the brackets. Pieces are stored from the left as they are read;
// `compress` remembers the index just after a "::", and the pieces behind it are moved to the
// right end once their number is known. Without a "::" exactly eight pieces are required.
std::optional<Ipv6> parse_ipv6(std::string_view text) {
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  auto at = [&](std::size_t k) -> int {
    return k < text.size() ? static_cast<unsigned char>(text[k]) : END;
  };
  // A leading colon is valid just as half of a "::". The piece index moves on by one because "::"
  // stands for at least one zero piece.
  if (at(i) == ':') {
    if (at(i + 1) != ':') return std::nullopt;
    i += 2;
    compress = ++piece;
  }
  while (at(i) != END) {
    if (piece == 8) return std::nullopt;
    if (at(i) == ':') {
      if (compress) return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_hex_digit(at(i))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(i)));
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      // The digits were read as hexadecimal before the dot showed that they are decimal, so go
      // back and read them again.
      i -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(i) != END) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(i) == '.' && numbers_seen < 4)
            ++i;
          else
            return std::nullopt;
        }
        // Each number is plain decimal from 0 to 255 without leading zeros; a digit after a first
        // 0 is refused, unlike in parse_ipv4, where it would mean octal.
        if (!is_digit(at(i))) return std::nullopt;
        while (is_digit(at(i))) {
          const unsigned number = static_cast<unsigned>(at(i) - '0');
          if (!ipv4_piece)
            ipv4_piece = number;
          else if (*ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = *ipv4_piece * 10 + number;
          if (*ipv4_piece > 255) return std::nullopt;
          ++i;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(i) == ':') {
      ++i;
      // A single colon at the end promises a piece that never comes, so "1:" is refused. A closing
      // "::" does not get here, since its second colon is handled at the top of the loop.
      if (at(i) == END) return std::nullopt;
    } else if (at(i) != END) {
      return std::nullopt;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // For "1::2" the pieces are 1, 0, 2 with `compress` at 2, so one piece has to move: the 2 at
    // index 2 changes places with the zero at index 7. Working from the right end keeps the order
    // of the moved pieces.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a lone zero piece written as "0", and the strict comparison below lets
  // the first of equally long runs win.
  std::size_t best = 1;
  for (std::size_t start = 0; start < 8;) {
    std::size_t end = start;
    while (end < 8 && address[end] == 0) ++end;
    if (end - start > best) {
      best = end - start;
      compress = start;
    }
    start = end == start ? start + 1 : end;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    // After an earlier piece its own ":" is already written, so one more completes the "::". For
    // 1:0:0:2:0:0:0:3 the run at index 4 is the longest, giving "[1:0:0:2::3]".
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string hex;
    for (unsigned v = address[i]; v != 0; v >>= 4) hex.insert(hex.begin(), digits[v & 0xF]);
    out += hex.empty() ? "0" : hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// --- Hosts ------------------------------------------------------------------------------------

Result<std::string> domain_to_ascii(const std::string& domain) {
  // Only names with non-ASCII bytes or an "xn--" label go to the platform's converter. Such a
  // label is ASCII already, but it encodes an international name, so lower-casing alone would not
  // do.
  const bool ascii = std::all_of(domain.begin(), domain.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  bool has_a_label = false;
  for (std::string_view label : split_on_dots(domain))
    if (label.size() >= 4 && equals_ignoring_ascii_case(label.substr(0, 4), "xn--"))
      has_a_label = true;

  std::string result;
  if (ascii && !has_a_label) {
    // For plain ASCII labels the full mapping amounts to lower-casing.
    result = lower_case(domain);
  } else {
    if (domain.find('\0') != std::string::npos) return make_error("invalid host");
    const auto converted = platform::domain_to_ascii(domain);
    if (!converted) return make_error("invalid international host name");
    result = lower_case(*converted);
  }
  if (result.empty()) return make_error("empty host");
  // The mapping can turn harmless-looking characters (a full-width "#", say) into ones that
  // would change how the whole URL reads, so the check comes after it.
  for (char c : result) {
    const auto b = static_cast<unsigned char>(c);
    if (is_forbidden_domain_byte(b) || b >= 0x80) return make_error("invalid host");
  }
  return result;
}

// Returns the host in the form in which Url stores it, with an IPv6 address in its brackets.
// `special` selects between domain rules and an opaque host that is merely checked and escaped.
Result<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return make_error("invalid IPv6 address");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return make_error("invalid IPv6 address");
    return serialize_ipv6(*address);
  }
  if (!special) {
    for (char c : input)
      if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return make_error("invalid host");
    return percent_encode(input, EncodeSet::c0_control);
  }
  const std::string domain = percent_decode(input);
  if (!is_valid_utf8(domain)) return make_error("invalid host");
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return ascii;
  if (ends_in_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return make_error("invalid IPv4 address");
    return serialize_ipv4(*address);
  }
  return ascii;
}

// --- Paths ------------------------------------------------------------------------------------

bool is_single_dot(std::string_view segment) {
  return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

// The escaped spellings count as dots too, because the path state leaves "%2e" undecoded in the
// buffer.
bool is_double_dot(std::string_view segment) {
  return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
         equals_ignoring_ascii_case(segment, "%2e.") ||
         equals_ignoring_ascii_case(segment, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_alpha(text[0]) && text[1] == ':';
}

// --- The parser -------------------------------------------------------------------------------

enum class State {
  scheme_start,
  scheme,
  special_authority_slashes,
  special_authority_ignore_slashes,
  path_or_authority,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Holds the state of a single parse. run() appends to the stored Url, so each input needs a Parser
// of its own.
class Parser {
 public:
  explicit Parser(std::string input) : input_(std::move(input)) {}

  Result<Url> run() {
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    // The loop takes one step past the last byte, with END, so that the current state can finish
    // its component. A state that hands its character on to the next one steps `pointer_` back,
    // which this increment cancels; at the end of the input that gives the new state an END of its
    // own.
    for (pointer_ = 0;; ++pointer_) {
      if (auto failed = step(at(pointer_)); !failed.ok()) return failed.error();
      if (pointer_ >= size) break;
    }
    if (opaque_) {
      url_.path = opaque_path_;
    } else {
      for (const auto& segment : segments_) url_.path += "/" + segment;
    }
    return url_;
  }

 private:
  int at(std::ptrdiff_t i) const {
    if (i < 0 || i >= static_cast<std::ptrdiff_t>(input_.size())) return END;
    return static_cast<unsigned char>(input_[static_cast<std::size_t>(i)]);
  }
  // Looks at the character after the current one, not at the current one.
  bool remaining_starts_with(char c) const { return at(pointer_ + 1) == c; }
  bool special() const { return is_special(url_.scheme); }
  // The characters that end an authority, a host or a port.
  bool ends_authority(int c) const {
    return c == END || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }

  Result<void> set_host(std::string_view text) {
    auto host = parse_host(text, special());
    if (!host) return host.error();
    url_.host = std::move(*host);
    url_.has_host = true;
    return {};
  }

  void shorten_path() {
    if (url_.scheme == "file" && segments_.size() == 1 &&
        is_normalized_windows_drive_letter(segments_[0]))
      return;
    if (!segments_.empty()) segments_.pop_back();
  }

  // Handles one byte, or END, in the current state. `buffer_` collects the unfinished component
  // and is normally emptied when the state changes.
  Result<void> step(int c) {
    switch (state_) {
      case State::scheme_start:
        if (!is_alpha(c)) return make_error("not an absolute URL");
        buffer_ += to_lower(static_cast<char>(c));
        state_ = State::scheme;
        return {};

      case State::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_ += to_lower(static_cast<char>(c));
        } else if (c == ':') {
          url_.scheme = std::move(buffer_);
          buffer_.clear();
          if (url_.scheme == "file") {
            state_ = State::file;
          } else if (special()) {
            state_ = State::special_authority_slashes;
          } else if (remaining_starts_with('/')) {
            // The step past the "/" is made here, so path_or_authority looks at the character
            // after it: a second "/" opens an authority, anything else belongs to a path.
            state_ = State::path_or_authority;
            ++pointer_;
          } else {
            opaque_ = true;
            state_ = State::opaque_path;
          }
        } else {
          return make_error("not an absolute URL");
        }
        return {};

      case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        if (c == '/' && remaining_starts_with('/'))
          ++pointer_;
        else
          --pointer_;
        return {};

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state_ = State::authority;
          --pointer_;
        }
        return {};

      case State::path_or_authority:
        if (c == '/') {
          state_ = State::authority;
        } else {
          state_ = State::path;
          --pointer_;
        }
        return {};

      case State::authority:
        if (c == '@') {
          // Every "@" so far belonged to the user information; only the last one ends it.
          if (at_sign_seen_) buffer_.insert(0, "%40");
          // What precedes an "@" is encoded at once and appended. In "a@b@h" the first "@" stores
          // "a" as the user name and the second adds "%40b", leaving "h" as the host. The first
          // ":" switches to the password; later ones are part of it and get escaped.
          at_sign_seen_ = true;
          for (char b : buffer_) {
            if (b == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            percent_encode(password_token_seen_ ? url_.password : url_.username,
                           static_cast<unsigned char>(b), EncodeSet::userinfo);
          }
          buffer_.clear();
        } else if (ends_authority(c)) {
          if (at_sign_seen_ && buffer_.empty()) return make_error("missing host");
          // The buffered text turned out to be the host and perhaps a port, so return to its first
          // byte and read it again in the host state. The extra 1 offsets the loop's increment.
          // The buffer has raw input bytes here, so its size is the distance to go back.
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::host;
        } else {
          buffer_ += static_cast<char>(c);
        }
        return {};

      case State::host:
        // Colons inside brackets belong to an IPv6 address and do not start a port.
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return make_error("missing host");
          if (auto set = set_host(buffer_); !set) return set;
          buffer_.clear();
          state_ = State::port;
        } else if (ends_authority(c)) {
          --pointer_;
          if (special() && buffer_.empty()) return make_error("missing host");
          if (auto set = set_host(buffer_); !set) return set;
          buffer_.clear();
          state_ = State::path_start;
        } else {
          if (c == '[') inside_brackets_ = true;
          if (c == ']') inside_brackets_ = false;
          buffer_ += static_cast<char>(c);
        }
        return {};

      case State::port:
        if (is_digit(c)) {
          buffer_ += static_cast<char>(c);
        } else if (ends_authority(c)) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer_) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return make_error("port out of range");
            }
            if (default_port(url_.scheme) == port)
              url_.port.reset();
            else
              url_.port = static_cast<std::uint16_t>(port);
            buffer_.clear();
          }
          state_ = State::path_start;
          --pointer_;
        } else {
          return make_error("invalid port");
        }
        return {};

      case State::file:
        url_.host.clear();
        url_.has_host = true;
        if (c == '/' || c == '\\') {
          state_ = State::file_slash;
        } else {
          state_ = State::path;
          --pointer_;
        }
        return {};

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state_ = State::file_host;
        } else {
          state_ = State::path;
          --pointer_;
        }
        return {};

      case State::file_host:
        if (c == END || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer_)) {
            // "file://C:/x": the drive letter starts the path; the buffer carries it there.
            state_ = State::path;
          } else if (buffer_.empty()) {
            state_ = State::path_start;
          } else {
            if (auto set = set_host(buffer_); !set) return set;
            if (url_.host == "localhost") url_.host.clear();
            buffer_.clear();
            state_ = State::path_start;
          }
        } else {
          buffer_ += static_cast<char>(c);
        }
        return {};

      case State::path_start:
        if (special()) {
          state_ = State::path;
          if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
          url_.query.emplace();
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment.emplace();
          state_ = State::fragment;
        } else if (c != END) {
          state_ = State::path;
          if (c != '/') --pointer_;
        }
        return {};

      case State::path:
        if (c == END || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special() && c == '\\');
          if (is_double_dot(buffer_)) {
            shorten_path();
            // Dots at the end of a path still name a directory, so an empty segment keeps the
            // final slash: "/a/b/.." becomes "/a/". When a slash follows, the next segment
            // supplies it.
            if (!slash) segments_.emplace_back();
          } else if (is_single_dot(buffer_)) {
            if (!slash) segments_.emplace_back();
          } else {
            if (url_.scheme == "file" && segments_.empty() && is_windows_drive_letter(buffer_))
              buffer_[1] = ':';
            segments_.push_back(buffer_);
          }
          buffer_.clear();
          if (c == '?') {
            url_.query.emplace();
            state_ = State::query;
          } else if (c == '#') {
            url_.fragment.emplace();
            state_ = State::fragment;
          }
        } else {
          // The segment is escaped as it grows, so the buffer already has its final form when it
          // is compared and stored.
          percent_encode(buffer_, static_cast<unsigned char>(c), EncodeSet::path);
        }
        return {};

      case State::opaque_path:
        if (c == '?') {
          url_.query.emplace();
          state_ = State::query;
        } else if (c == '#') {
          url_.fragment.emplace();
          state_ = State::fragment;
        } else if (c == ' ') {
          // A space just before the query or fragment would be lost when the URL is read back.
          opaque_path_ += (remaining_starts_with('?') || remaining_starts_with('#')) ? "%20" : " ";
        } else if (c != END) {
          percent_encode(opaque_path_, static_cast<unsigned char>(c), EncodeSet::c0_control);
        }
        return {};

      case State::query:
        if (c == '#' || c == END) {
          *url_.query +=
              percent_encode(buffer_, special() ? EncodeSet::special_query : EncodeSet::query);
          buffer_.clear();
          if (c == '#') {
            url_.fragment.emplace();
            state_ = State::fragment;
          }
        } else {
          buffer_ += static_cast<char>(c);
        }
        return {};

      case State::fragment:
        if (c != END)
          percent_encode(*url_.fragment, static_cast<unsigned char>(c), EncodeSet::fragment);
        return {};
    }
    return {};
  }

  std::string input_;
  std::ptrdiff_t pointer_ = 0;
  State state_ = State::scheme_start;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool password_token_seen_ = false;
  bool inside_brackets_ = false;
  bool opaque_ = false;
  std::string opaque_path_;
  // Path segments without their slashes; run() puts a "/" before each. Unused for an opaque path,
  // which has no segments for ".." to remove.
  std::vector<std::string> segments_;
  Url url_;
};

bool is_c0_control_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

}  // namespace

// Checks the encoding first, because the parser works on single bytes. Controls and spaces are
// then trimmed from the ends, and tabs and line breaks removed everywhere, even from inside the
// scheme or host; a space within the text remains for the parser to judge.
Result<Url> parse_url(std::string_view input) {
  if (!is_valid_utf8(input)) return make_error("not valid UTF-8");
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  std::string cleaned;
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  return Parser(std::move(cleaned)).run();
}

// Joins the stored components without escaping them again, so they must already be in the form
// that the parser produces. A password without a user name is written as ":password@".
std::string Url::serialize() const {
  std::string out = scheme + ":";
  if (has_host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += host;
    if (port) {
      // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) about ":" + a temporary.
      out += ':';
      out += std::to_string(*port);
    }
  } else if (path.size() > 1 && path[0] == '/' && path[1] == '/') {
    // Without "/." the first empty segment would be read back as the start of an authority.
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace orvane::shell
