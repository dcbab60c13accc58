#include "shell/context_menu.h"

namespace orvane::shell {

std::vector<ContextMenuEntry> fit_context_menu(const std::vector<ContextItem>& items,
                                               bool offers_link) {
  std::vector<ContextMenuEntry> kept;
  auto separator_last = [&] {
    return !kept.empty() && kept.back().engine_item &&
           items[*kept.back().engine_item] == ContextItem::separator;
  };
  bool link_pending = offers_link;
  for (std::size_t i = 0; i < items.size(); ++i) {
    switch (items[i]) {
      case ContextItem::open_link_in_new_window:
        // The user meant to see the link elsewhere: the browser is where it can be seen.
        if (link_pending) kept.push_back({std::nullopt});
        link_pending = false;
        break;
      case ContextItem::left_out:
        break;
      case ContextItem::separator:
        if (!kept.empty() && !separator_last()) kept.push_back({i});
        break;
      case ContextItem::other:
        kept.push_back({i});
        break;
    }
  }
  // An engine that offered no new window for the link still gets the item, where it is seen
  // first.
  if (link_pending) kept.insert(kept.begin(), {std::nullopt});
  while (separator_last()) kept.pop_back();
  return kept;
}

}  // namespace orvane::shell
