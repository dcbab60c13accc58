#include "shell/spelling.h"

#include <algorithm>
#include <string_view>

namespace orvane::shell {

namespace {

bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}
bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "ll" or "lll" (ISO 639), then optionally "_" and a territory of letters or digits ("AT",
// "419"). Anything else in the environment is not a language the checker could know.
bool is_language_tag(std::string_view tag) {
  const auto underscore = tag.find('_');
  const std::string_view language = tag.substr(0, underscore);
  if (language.size() < 2 || language.size() > 3 ||
      !std::all_of(language.begin(), language.end(), is_lower))
    return false;
  if (underscore == std::string_view::npos) return true;
  const std::string_view territory = tag.substr(underscore + 1);
  return territory.size() >= 2 && territory.size() <= 3 &&
         std::all_of(territory.begin(), territory.end(),
                     [](char c) { return is_upper(c) || is_digit(c); });
}

}  // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> languages;
  std::vector<std::string_view> seen;
  for (const std::string& name : locale_names) {
    // The character set and the modifier say nothing about the language: "de_AT.UTF-8@euro".
    std::string_view tag = name;
    tag = tag.substr(0, tag.find_first_of(".@"));
    if (!is_language_tag(tag)) continue;
    const std::string_view language = tag.substr(0, tag.find('_'));
    if (std::find(seen.begin(), seen.end(), language) != seen.end()) continue;
    seen.push_back(language);
    languages.emplace_back(tag);
  }
  if (languages.empty()) languages.emplace_back("en");
  return languages;
}

}  // namespace orvane::shell
