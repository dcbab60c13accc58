/*
 * Splits version text into numbers and identifier lists, and builds the one configuration record
 * from the build's constants. The parser cuts suffixes off the end first, so that only the three
 * dotted numbers remain for the numeric check. The record is made on the first call and shared by
 * reference afterwards.
 */
#include "config/client_config.h"

#include <charconv>

#include "orvane/build_config.h"

namespace orvane {

namespace {

bool parse_number(std::string_view text, std::uint64_t& out) {
  // A lone "0" passes but "01" does not.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Overflow sets ec, and an end short of the text means trailing characters, as in "1x".
  return ec == std::errc() && end == text.data() + text.size();
}

bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  // True at the start and after each dot, so ".a", "a..b" and "a." all fail.
  bool empty_part = true;
  for (char c : text) {
    if (c == '.') {
      if (empty_part) return false;
      empty_part = true;
    } else if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-') {
      empty_part = false;
    } else {
      return false;
    }
  }
  return !empty_part;
}

}  // namespace

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  // Build goes first because it may hold a dash: "1.0.0+a-b" has no pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(v.build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(v.pre_release)) return std::nullopt;
    text = text.substr(0, dash);
  }
  auto first = text.find('.');
  auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  if (!parse_number(text.substr(0, first), v.major) ||
      !parse_number(text.substr(first + 1, second - first - 1), v.minor) ||
      !parse_number(text.substr(second + 1), v.patch))
    return std::nullopt;
  return v;
}

const ClientConfig& client_config() {
  static const ClientConfig config = [] {
    ClientConfig c;
    c.app.package = {std::string(PRODUCT_NAME), std::string(VERSION), std::string(AUTHORS),
                     std::string(DESCRIPTION), std::string(PACKAGE_NAME)};
    c.app.identifier = std::string(IDENTIFIER);
    c.app.copyright = std::string(COPYRIGHT);
    // The version is a build constant; a build whose version does not parse is a build fault.
    c.version = parse_semantic_version(VERSION).value_or(SemanticVersion{});
    return c;
  }();
  return config;
}

}  // namespace orvane
