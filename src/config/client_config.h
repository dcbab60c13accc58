#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace orvane {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
  bool operator==(const SemanticVersion&) const = default;
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; nothing for anything else.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// The build-time configuration record: identity, package information and what the shell needs.
struct ClientConfig {
  shell::AppConfig app;
  SemanticVersion version;
};

const ClientConfig& client_config();

}  // namespace orvane
