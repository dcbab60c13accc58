#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace orvane::shell {

enum class OriginKind { local, remote };

// Where a page call comes from. `url` is the page's current address; only remote calls need it.
struct CallOrigin {
  OriginKind kind = OriginKind::remote;
  std::string url;
};

struct CommandGrant {
  OriginKind origin = OriginKind::local;
  std::vector<std::string> windows;   // label patterns
  std::vector<std::string> webviews;  // label patterns
  std::optional<std::string> scope;
  // Remote grants only: the page addresses they cover, "*" standing for any run. A remote grant
  // without one covers no page, so a half-written grant cannot open the bridge to the web.
  std::optional<std::string> url_pattern;
};

// Command name ("plugin:window|title") to its grants. Ordered, so the table reads the same
// wherever it is listed.
using GrantTable = std::map<std::string, std::vector<CommandGrant>>;

struct ScopeEntry {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Facility name ("opener") to its scope.
using ScopeTable = std::map<std::string, ScopeEntry>;

// Label patterns: "*" stands for any run of characters, "?" for exactly one byte; everything else
// matches only itself. The whole label must match.
bool match_label_pattern(std::string_view pattern, std::string_view label);

// URL patterns: "*" stands for any run of characters, "/" included. "?" is literal, because in a
// URL it separates the query and a pattern author means exactly that character. Case-sensitive.
bool match_url_pattern(std::string_view pattern, std::string_view url);

// Local when `current_url` lies on `local_origin` (scheme and host compared exactly, case
// included); remote, carrying the address, otherwise.
CallOrigin origin_of(std::string_view current_url, std::string_view local_origin);

// Decides whether a page may call `name`. Answers the grants that matched, or the refusal text
// that the calling page receives.
Result<std::vector<CommandGrant>> check_command(std::string_view name,
                                                std::string_view window_label,
                                                std::string_view webview_label,
                                                const CallOrigin& origin, const GrantTable& grants,
                                                const GrantTable& denials);

// Decides whether the opener may hand `url` to the default application under `scope`.
Result<void> check_open_url(std::string_view url, const ScopeEntry& scope);

}  // namespace orvane::shell
