#pragma once

#include <string>
#include <string_view>

#include "shell/app.h"

namespace orvane::shell {

// Page code never sees the message handler: it lives in a script world of its own, where only
// the relay script below runs. Page code reaches it through the shell's internal object, whose
// calls the relay forwards with the per-run key.
inline constexpr const char* BRIDGE_WORLD = "orvane-bridge";
inline constexpr const char* BRIDGE_HANDLER = "orvane";

// In the page's own world: window.__ORVANE_INTERNALS__.invoke(cmd, args) → promise, then the
// facilities' scripts, which act only on the program's own pages. `channel` names the private
// DOM events between the two worlds.
std::string bridge_page_script(std::string_view channel, const std::string& facility_scripts);

// In the bridge's world: forwards calls to the native handler with `key`, and the replies back.
std::string bridge_relay_script(std::string_view key, std::string_view channel);

// Answers one message that reached the native handler from the top frame of `caller`'s web view:
// decodes it, decides its origin from the web view's own address (never from the message), asks
// the grant check and runs the command. `reply` is called exactly once.
void handle_page_call(App& app, Window& caller, std::string_view message, std::string_view key,
                      CommandReply reply);

}  // namespace orvane::shell
