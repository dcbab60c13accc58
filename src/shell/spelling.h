#pragma once

#include <string>
#include <vector>

namespace orvane::shell {

// The languages to check spelling in, from the user's locale names, most preferred first (as
// the C library lists them: "de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"). One entry a
// language, the most specific the locale gives ("de_AT"); the spell checker itself skips those
// that have no dictionary installed. A locale that names no language ("C", "POSIX") writes
// English.
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names);

}  // namespace orvane::shell
