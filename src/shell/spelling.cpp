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

// "ll" or "lll" (ISO 639), then optionally "_" and a territory of capitals or digits ("AT",
// "419"). Nothing else in the environment is a language a dictionary could be for.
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

std::string_view language_of(std::string_view tag) {
  return tag.substr(0, tag.find_first_of("_-"));
}

}  // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names,
                                            std::vector<std::string> installed) {
  // Which of several variants stands in for a missing one must not depend on the order in which
  // the spell checker happens to list them.
  std::sort(installed.begin(), installed.end());
  std::vector<std::string_view> wanted;
  for (const std::string& name : locale_names) {
    // The character set and the modifier say nothing about the language: "de_AT.UTF-8@euro".
    const std::string_view tag = std::string_view(name).substr(0, name.find_first_of(".@"));
    if (!is_language_tag(tag)) continue;
    // The first name of a language is its most specific: "de_AT" before "de".
    if (std::none_of(wanted.begin(), wanted.end(),
                     [&](std::string_view w) { return language_of(w) == language_of(tag); }))
      wanted.push_back(tag);
  }
  if (wanted.empty()) wanted.push_back("en");

  std::vector<std::string> chosen;
  for (std::string_view tag : wanted) {
    auto exact = std::find(installed.begin(), installed.end(), tag);
    auto same_language = std::find_if(installed.begin(), installed.end(), [&](const auto& d) {
      return language_of(d) == language_of(tag);
    });
    auto found = exact != installed.end() ? exact : same_language;
    if (found != installed.end() && std::find(chosen.begin(), chosen.end(), *found) == chosen.end())
      chosen.push_back(*found);
  }
  return chosen;
}

}  // namespace orvane::shell
