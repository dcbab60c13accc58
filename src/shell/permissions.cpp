#include "shell/permissions.h"

#include <algorithm>

#include "shell/encoding.h"

namespace orvane::shell {

namespace {

constexpr std::string_view kCommandPrefix = "plugin:";

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return match_label_pattern(pattern, label);
  });
}

bool grant_matches(const CommandGrant& grant, std::string_view window_label,
                   std::string_view webview_label, const CallOrigin& origin) {
  if (grant.origin != origin.kind) return false;
  if (grant.origin == OriginKind::remote &&
      (!grant.url_pattern || !match_url_pattern(*grant.url_pattern, origin.url)))
    return false;
  return any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label);
}

// The pattern of a scope entry {"url": "..."}; null for an entry of any other shape.
const std::string* url_pattern_of(const nlohmann::json& entry) {
  if (!entry.is_object()) return nullptr;
  auto it = entry.find("url");
  if (it == entry.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

}  // namespace

bool match_label_pattern(std::string_view pattern, std::string_view label) {
  return matches_wildcards(pattern, label, {.question_mark = true});
}

bool match_url_pattern(std::string_view pattern, std::string_view url) {
  return matches_wildcards(pattern, url);
}

CallOrigin origin_of(std::string_view current_url, std::string_view local_origin) {
  // A prefix test alone would take "orvane://localhost.evil/" for ours: the host has to end right
  // where the origin does. The host keeps its case in a custom scheme, so "LOCALHOST" is another
  // origin as far as the web view's own isolation goes, and it is treated as one here too.
  if (!local_origin.empty() && current_url.starts_with(local_origin)) {
    std::string_view rest = current_url.substr(local_origin.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
      return {OriginKind::local, std::string(current_url)};
  }
  return {OriginKind::remote, std::string(current_url)};
}

Result<std::vector<CommandGrant>> check_command(std::string_view name,
                                                std::string_view window_label,
                                                std::string_view webview_label,
                                                const CallOrigin& origin, const GrantTable& grants,
                                                const GrantTable& denials) {
  const std::string key(name);
  if (!name.starts_with(kCommandPrefix)) return make_error("Command " + key + " not found");
  const Error refused = make_error("Command " + key + " not allowed by ACL");

  if (auto denied = denials.find(key); denied != denials.end()) {
    for (const CommandGrant& denial : denied->second)
      if (grant_matches(denial, window_label, webview_label, origin)) return refused;
  }
  auto granted = grants.find(key);
  if (granted == grants.end()) return refused;
  std::vector<CommandGrant> matching;
  for (const CommandGrant& grant : granted->second)
    if (grant_matches(grant, window_label, webview_label, origin)) matching.push_back(grant);
  if (matching.empty()) return refused;
  return matching;
}

Result<void> check_open_url(std::string_view url, const ScopeEntry& scope) {
  // A deny entry that cannot be read denies everything: whoever wrote it meant to forbid
  // something, and guessing what would open more than they wanted.
  for (const nlohmann::json& entry : scope.deny) {
    const std::string* pattern = url_pattern_of(entry);
    if (!pattern || match_url_pattern(*pattern, url))
      return make_error("Not allowed to open url " + std::string(url));
  }
  for (const nlohmann::json& entry : scope.allow) {
    const std::string* pattern = url_pattern_of(entry);
    if (pattern && match_url_pattern(*pattern, url)) return {};
  }
  return make_error("Not allowed to open url " + std::string(url));
}

}  // namespace orvane::shell
