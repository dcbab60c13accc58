#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "shell/site_name.h"

namespace orvane::shell {

// A list of public suffixes in the list's own text format, for a backend whose system offers
// none: the rules under which a host's registrable domain is found, the part of its name that
// one owner holds (`firm.co.uk` of `adfs.firm.co.uk`).
class SuffixList {
 public:
  // Reads the list's text: a rule a line (what follows its first space is no part of it), with
  // comments (`//`) and blank lines skipped. Rules written in Unicode are kept in the A-label
  // form that hosts reach the program in; one that cannot be converted is left out.
  static SuffixList parse(std::string_view text);

  struct Answer {
    SuffixListAnswer answer = SuffixListAnswer::no_domain;
    std::string domain;  // for `found` only
  };
  // The registrable domain of `host` (A-labels, any case, a trailing dot allowed) under the
  // list's prevailing rule: an exception rule before any other, else the rule of most labels.
  Answer lookup(std::string_view host) const;

  std::size_t size() const { return rules_.size() + wildcards_.size() + exceptions_.size(); }

 private:
  std::unordered_set<std::string> rules_;
  // "*.ck" is kept as "ck", "!www.ck" as "www.ck".
  std::unordered_set<std::string> wildcards_;
  std::unordered_set<std::string> exceptions_;
};

}  // namespace orvane::shell
