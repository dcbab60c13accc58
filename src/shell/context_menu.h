#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace orvane::shell {

// What one item of the engine's context menu is to a program of one window without developer
// tools. Each backend names its engine's items so; which stay, and where the program's own
// "Open Link in Browser" goes, is decided once, by fit_context_menu.
enum class ContextItem {
  other,                    // kept as the engine made it: copying, pasting, spelling, media
  separator,                //
  open_link_in_new_window,  // left out; the program's browser item takes its place
  left_out,                 // would open a second window (an image, frame, video or audio of
                            // its own), or the page's inspector
};

// One entry of the menu as it is shown: the engine's item at `engine_item` (its index in the
// engine's list), or, without one, the program's "Open Link in Browser".
struct ContextMenuEntry {
  std::optional<std::size_t> engine_item;
  bool operator==(const ContextMenuEntry&) const = default;
};

// The menu to show for the engine's `items`, in order. `offers_link`: the menu is a link's
// that the default browser can open, so it gets "Open Link in Browser", where the engine would
// have opened the link in a new window, or first. Whatever was taken out leaves no separator at
// either end and no two together. Empty: no menu at all.
std::vector<ContextMenuEntry> fit_context_menu(const std::vector<ContextItem>& items,
                                               bool offers_link);

}  // namespace orvane::shell
