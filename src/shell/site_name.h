#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane::shell {

// How a list of public suffixes answered for a host.
enum class SuffixListAnswer {
  found,        // the list gave the registrable domain
  unknown_tld,  // no rule of the list matches the host's last label
  no_domain,    // the host is an address, or itself a public suffix
};

// The registrable domain of `host` from the list's answer. For a top-level domain that the list
// does not know, its own default rule holds: that label alone is the public suffix, so the
// domain is the last two labels.
std::optional<std::string> registrable_domain(std::string_view host, SuffixListAnswer answer,
                                              std::string_view found);

}  // namespace orvane::shell
