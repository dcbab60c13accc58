#include "shell/suffix_list.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "platform/idna.h"

namespace orvane::shell {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

// A host that is an address has no registrable domain: IPv6 in any form, and IPv4, whose last
// label no top-level domain can be (all digits).
bool is_address(std::string_view host) {
  if (host.find(':') != std::string_view::npos || host.starts_with('[')) return true;
  const std::size_t last = host.rfind('.');
  const std::string_view tld = last == std::string_view::npos ? host : host.substr(last + 1);
  return !tld.empty() &&
         std::all_of(tld.begin(), tld.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

SuffixList SuffixList::parse(std::string_view text) {
  SuffixList list;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::size_t cut = line.find_first_of(" \t\r");
    if (cut != std::string_view::npos) line = line.substr(0, cut);
    if (line.empty() || line.starts_with("//")) continue;
    std::unordered_set<std::string>* into = &list.rules_;
    if (line.starts_with('!')) {
      into = &list.exceptions_;
      line.remove_prefix(1);
    } else if (line.starts_with("*.")) {
      into = &list.wildcards_;
      line.remove_prefix(2);
    }
    if (line.empty()) continue;
    if (is_ascii(line)) {
      into->insert(lower(line));
    } else if (auto ascii = platform::domain_to_ascii(line)) {
      into->insert(lower(*ascii));
    }
  }
  return list;
}

SuffixList::Answer SuffixList::lookup(std::string_view host) const {
  if (host.ends_with('.')) host.remove_suffix(1);
  if (host.empty() || host.starts_with('.') || is_address(host)) return {};
  const std::string name = lower(host);
  // Where each candidate suffix starts: the whole name, then after each dot.
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < name.size(); ++i)
    if (name[i] == '.') {
      if (i + 1 == name.size() || name[i + 1] == '.') return {};  // an empty label
      starts.push_back(i + 1);
    }
  const auto suffix_at = [&](std::size_t label) {
    return std::string_view(name).substr(starts[label]);
  };
  // The labels of the public suffix, counted from the right, under the prevailing rule.
  std::optional<std::size_t> suffix_labels;
  for (std::size_t label = 0; label < starts.size() && !suffix_labels; ++label)
    if (exceptions_.contains(std::string(suffix_at(label))))
      suffix_labels = starts.size() - label - 1;  // the exception's own first label is not
  if (!suffix_labels) {
    for (std::size_t label = 0; label < starts.size() && !suffix_labels; ++label) {
      const std::string candidate(suffix_at(label));
      if (label > 0 && wildcards_.contains(candidate))
        suffix_labels = starts.size() - label + 1;
      else if (rules_.contains(candidate))
        suffix_labels = starts.size() - label;
    }
  }
  if (!suffix_labels) return {SuffixListAnswer::unknown_tld, {}};
  if (*suffix_labels >= starts.size()) return {};  // the host is itself a public suffix
  return {SuffixListAnswer::found, std::string(suffix_at(starts.size() - *suffix_labels - 1))};
}

}  // namespace orvane::shell
