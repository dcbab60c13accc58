#pragma once

#include <string>

namespace orvane::shell {

// The most matches the find bar counts; past that it says so instead of counting on.
inline constexpr unsigned FIND_MATCH_LIMIT = 1000;

// What the find bar says beside its text: nothing while there is no text, "No matches", or which
// match is selected of how many ("2 of 5", "2 of more than 1000"). `matches` above the limit
// means more than it; `current` counts from 1.
std::string find_status(bool has_text, unsigned matches, unsigned current);

}  // namespace orvane::shell
