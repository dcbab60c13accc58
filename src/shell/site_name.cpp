/*
 * Settles a host's registrable domain: a domain the suffix list found is passed on as given, and
 * only an unknown top-level domain makes the code cut the host itself.
 */
#include "shell/site_name.h"

namespace orvane::shell {

std::optional<std::string> registrable_domain(std::string_view host, SuffixListAnswer answer,
                                              std::string_view found) {
  switch (answer) {
    case SuffixListAnswer::found:
      if (found.empty()) return std::nullopt;
      return std::string(found);
    case SuffixListAnswer::no_domain:
      return std::nullopt;
    case SuffixListAnswer::unknown_tld:
      break;
  }
  // A trailing dot names the same domain; it is no label of its own.
  if (host.ends_with('.')) host.remove_suffix(1);
  const std::size_t last = host.rfind('.');
  if (last == std::string_view::npos || last == 0 || last + 1 == host.size()) return std::nullopt;
  // For "a.b.corp" the dots found are 3 and 1, giving "b.corp"; "a..corp" gives ".corp", refused
  // below.
  const std::size_t before = host.rfind('.', last - 1);
  const std::string_view domain = before == std::string_view::npos ? host : host.substr(before + 1);
  if (domain.front() == '.') return std::nullopt;
  return std::string(domain);
}

}  // namespace orvane::shell
