#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::shell {

// Predefined menu items whose action the shell performs by itself.
enum class StandardItem {
  about,
  services,
  hide,
  hide_others,
  show_all,
  quit,
  close_window,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  full_screen,
  minimize,
  maximize,
};

// How a standard item looks and whether it acts on this platform.
struct StandardItemTraits {
  StandardItem kind;
  std::string_view default_label;     // "&" marks the mnemonic
  std::string_view default_shortcut;  // empty: none
  bool enabled;
};

const StandardItemTraits& standard_item_traits(StandardItem kind);

struct MenuEntry {
  enum class Kind { command, standard, separator, submenu };
  Kind kind = Kind::separator;
  std::string id;       // command items only
  std::string label;    // "&" marks the mnemonic; empty on a standard item: its default
  bool enabled = true;  // on a standard item: as its kind's traits say
  // e.g. "CmdOrCtrl+Shift+N"; empty: none, except on a standard item: its default
  std::string shortcut;
  StandardItem standard = StandardItem::about;
  std::vector<MenuEntry> entries;  // submenus only
};

// What a command or standard item shows and whether it acts, its kind's defaults filled in
// where the entry leaves them empty.
struct ItemLook {
  bool standard = false;
  std::string label;
  std::string shortcut;
  bool enabled = true;
};
ItemLook item_look(const MenuEntry& entry);

// The key that a label's mnemonic names: the letter or digit after its first single "&", lower
// case; none when there is no "&", the "&" is doubled (a "&" shown as such) or the character is
// not an ASCII letter or digit.
std::optional<char> mnemonic_key(std::string_view label);

// A key combination in platform-neutral form. `key` is a GDK-style key name ("n", "comma",
// "equal", "minus", "F4", ...), lower-case for letters.
struct Accelerator {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
  std::string key;
  bool operator==(const Accelerator&) const = default;
};

// Parses shortcut texts such as "CmdOrCtrl+Shift+N", "CmdOrCtrl+," or "Alt+F4": modifiers, each
// at most once and in any letter case, then exactly one key. "CmdOrCtrl" is Ctrl here, while a
// plain "Cmd" or "Command" names the key in the Command key's place, Super. A key that is itself
// "+" is written "Plus". Anything that does not parse yields nothing: the item is then simply
// shown without a shortcut.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace orvane::shell
