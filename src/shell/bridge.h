#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace orvane::shell {

// Only the program's own pages hold a channel at all: both scripts below are added to documents
// of the local origin alone. Even there, page code never sees the message handler: it lives in a
// script world of its own, where only the relay runs. Page code reaches it through the bridge
// object, whose calls the relay forwards with the per-run key.
inline constexpr const char* BRIDGE_WORLD = "orvane-bridge";
inline constexpr const char* BRIDGE_HANDLER = "orvane";

// The facilities' page scripts as one text for bridge_page_script: each in a block of its own, so
// that their names never collide. Facilities without a script add nothing.
std::string facility_scripts(const std::vector<std::unique_ptr<Plugin>>& plugins);

// In the page's own world: window.orvaneBridge.invoke(cmd, args) → promise, a frozen object
// that enumeration does not show, then the facilities' scripts. `channel` names the private
// DOM events between the two worlds.
std::string bridge_page_script(std::string_view channel, const std::string& facility_scripts);

// In the bridge's world: forwards calls to the native handler with `key`, and the replies back.
std::string bridge_relay_script(std::string_view key, std::string_view channel);

// `text` with every `marker` in it replaced by `value`; a marker that `value` itself holds is
// left as it is, so a value cannot add markers of its own.
std::string substitute(std::string_view text, std::string_view marker, std::string_view value);

// Answers one message that reached the native handler from the top frame of `caller`'s web view:
// decodes it, decides its origin from the address of the document the web view shows, as
// committed (never from the message, and never from an address only being requested), asks the
// grant check and runs the command. `reply` is called exactly once.
void handle_page_call(App& app, Window& caller, std::string_view message, std::string_view key,
                      CommandReply reply);

}  // namespace orvane::shell
