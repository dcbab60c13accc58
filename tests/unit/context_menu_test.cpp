#include "shell/context_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

using shell::ContextItem;

// A menu written as one character an item: a lower-case letter is an item kept as it is, '-' a
// separator, 'N' the engine's "Open Link in New Window", 'X' an item left out (another new
// window, or the inspector). What is shown is written the same way, with 'B' for the program's
// "Open Link in Browser".
std::vector<ContextItem> menu_of(const std::string& text) {
  std::vector<ContextItem> items;
  for (char c : text)
    items.push_back(c == '-'   ? ContextItem::separator
                    : c == 'N' ? ContextItem::open_link_in_new_window
                    : c == 'X' ? ContextItem::left_out
                               : ContextItem::other);
  return items;
}

std::string shown(const std::string& text, bool offers_link) {
  std::string out;
  for (const auto& entry : shell::fit_context_menu(menu_of(text), offers_link))
    out += entry.engine_item ? text.at(*entry.engine_item) : 'B';
  return out;
}

struct MenuCase {
  std::string engine;
  bool offers_link;
  std::string shown;
};

TEST(ContextMenu, KeepsTheEngineItemsButNewWindowsAndTheInspector) {
  const MenuCase cases[] = {
      // A link's menu: the browser item where the engine would have opened a new window.
      {"aNbc-X", true, "aBbc"},
      {"Nab-cd", true, "Bab-cd"},
      // A link the browser has no business with: no browser item, nor a new window.
      {"aNbc", false, "abc"},
      // An engine that offers no new window for the link: the browser item comes first.
      {"ab-c", true, "Bab-c"},
      {"", true, "B"},
      // A page's menu without a link stays as the engine made it, less what is left out.
      {"ab-cd", false, "ab-cd"},
      {"aXb", false, "ab"},
      // No separator left at either end, and none doubled, by what was taken out.
      {"-a--b-", false, "a-b"},
      {"X-a-X-b", false, "a-b"},
      {"a-X-b", false, "a-b"},
      {"a-XX", false, "a"},
      {"N-a", true, "B-a"},
      {"N-a", false, "a"},
      // Nothing left: no menu at all.
      {"X-X-", false, ""},
      {"", false, ""},
      // A second new-window item of the engine is left out like the first.
      {"NaN", true, "Ba"},
  };
  for (const MenuCase& c : cases)
    EXPECT_EQ(shown(c.engine, c.offers_link), c.shown) << c.engine << " " << c.offers_link;
}

TEST(ContextMenu, NamesTheEngineItemsByTheirPlaceInTheEngineList) {
  const auto entries = shell::fit_context_menu(menu_of("X-aNb"), true);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].engine_item, std::optional<std::size_t>(2));
  EXPECT_EQ(entries[1].engine_item, std::nullopt);
  EXPECT_EQ(entries[2].engine_item, std::optional<std::size_t>(4));
}

}  // namespace
}  // namespace orvane
