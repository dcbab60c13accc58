#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// The ASCII form of an international domain name given in UTF-8 (IDNA, A-labels), as the web
// view maps it; nothing when the name is not valid. Upper case may remain.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace orvane::platform
