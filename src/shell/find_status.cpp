/*
 * Turns match counts into a short text, settling the empty cases first.
 */
#include "shell/find_status.h"

#include <algorithm>

namespace orvane::shell {

std::string find_status(bool has_text, unsigned matches, unsigned current) {
  if (!has_text) return {};
  if (matches == 0) return "No matches";
  const bool too_many = matches > FIND_MATCH_LIMIT;
  // Zero matches has returned above, so clamp's upper bound is at least 1; current 0 with 5
  // matches gives "1 of 5".
  const unsigned shown = std::clamp(current, 1u, too_many ? FIND_MATCH_LIMIT : matches);
  if (too_many) return std::to_string(shown) + " of more than " + std::to_string(FIND_MATCH_LIMIT);
  return std::to_string(shown) + " of " + std::to_string(matches);
}

}  // namespace orvane::shell
