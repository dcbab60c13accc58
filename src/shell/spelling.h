#pragma once

#include <string>
#include <vector>

namespace orvane::shell {

// The dictionaries to check spelling with: for each language of the user's locale, in the order
// of preference, the installed dictionary of the locale's own variant ("de_AT"), or else one of
// the same language ("de_DE" for "de_AT", "en_US" for a bare "en"). `locale_names` as the C
// library lists them ("de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"); a locale that names no
// language ("C", "POSIX") writes English. `installed` are the dictionaries' tags ("en_US",
// "de_DE_frami"). A language without a dictionary is left out: nothing is checked against the
// words of another language.
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names,
                                            std::vector<std::string> installed);

}  // namespace orvane::shell
