/*
 * Works out how menu items look and which keys they answer to. A standard item takes its missing
 * label and shortcut from one constant table through item_look, while mnemonic_key and
 * parse_accelerator read the label and shortcut texts themselves. The functions share only
 * constant tables, so they can be called in any order. Text that cannot be read as a mnemonic or
 * shortcut yields nullopt.
 */
#include "shell/menu.h"

#include <array>
#include <cstddef>

#include "shell/encoding.h"

namespace orvane::shell {

namespace {

// The standard items look and behave as they do on Windows. The ones that act only on other
// desktops (services, hiding the other applications, showing them all, the full-screen item) are
// shown greyed out rather than left out, so that the menu reads the same everywhere.
// clang-format off
constexpr std::array<StandardItemTraits, 16> STANDARD_ITEMS{{
    // kind                       default label          default shortcut  enabled
    {StandardItem::about,         "&About",              "",               true},
    {StandardItem::services,      "Services",            "",               false},
    {StandardItem::hide,          "&Hide",               "Ctrl+H",         true},
    {StandardItem::hide_others,   "Hide Others",         "Ctrl+Alt+H",     false},
    {StandardItem::show_all,      "Show All",            "",               false},
    {StandardItem::quit,          "&Exit",               "",               true},
    {StandardItem::close_window,  "Close",               "Alt+F4",         true},
    {StandardItem::undo,          "Undo",                "Ctrl+Z",         true},
    {StandardItem::redo,          "Redo",                "Ctrl+Y",         true},
    {StandardItem::cut,           "Cu&t",                "Ctrl+X",         true},
    {StandardItem::copy,          "&Copy",               "Ctrl+C",         true},
    {StandardItem::paste,         "&Paste",              "Ctrl+V",         true},
    {StandardItem::select_all,    "Select &All",         "Ctrl+A",         true},
    {StandardItem::full_screen,   "Toggle Full Screen",  "",               false},
    {StandardItem::minimize,      "&Minimize",           "Ctrl+M",         true},
    {StandardItem::maximize,      "Ma&ximize",           "",               true},
}};
// clang-format on

constexpr bool rows_follow_the_enum() {
  for (std::size_t i = 0; i < STANDARD_ITEMS.size(); ++i)
    if (static_cast<std::size_t>(STANDARD_ITEMS[i].kind) != i) return false;
  // The count is taken from maximize, so that must stay the enum's last value: one added after it
  // would pass this check and index past the table.
  return STANDARD_ITEMS.size() == static_cast<std::size_t>(StandardItem::maximize) + 1;
}
static_assert(rows_follow_the_enum(), "one row per standard item, in the enum's order");

// Touches ASCII capitals only, whatever the locale; the bytes of a UTF-8 character come back
// unchanged.
char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

enum class Modifier { ctrl, shift, alt, super };

struct ModifierName {
  std::string_view name;
  Modifier modifier;
};

// Several spellings share one modifier, but "CmdOrCtrl" is ctrl while "Cmd" alone is super.
constexpr ModifierName MODIFIERS[] = {
    {"CmdOrCtrl", Modifier::ctrl}, {"CommandOrControl", Modifier::ctrl}, {"Ctrl", Modifier::ctrl},
    {"Control", Modifier::ctrl},   {"Shift", Modifier::shift},           {"Alt", Modifier::alt},
    {"Option", Modifier::alt},     {"Super", Modifier::super},           {"Cmd", Modifier::super},
    {"Command", Modifier::super},
};

struct KeyName {
  std::string_view text;
  std::string_view key;
};

// Single punctuation characters and named keys, with the key names the toolkit knows them by.
constexpr KeyName PUNCTUATION[] = {
    {",", "comma"},        {"=", "equal"},      {"-", "minus"},      {".", "period"},
    {"/", "slash"},        {";", "semicolon"},  {"'", "apostrophe"}, {"[", "bracketleft"},
    {"]", "bracketright"}, {"\\", "backslash"}, {"`", "grave"},
};

// "Plus" needs a name because parse_accelerator splits at every '+': "Ctrl+Plus" gives the key
// "plus", while "Ctrl++" is refused.
constexpr KeyName NAMED_KEYS[] = {
    {"Plus", "plus"},      {"Enter", "Return"},        {"Return", "Return"},
    {"Esc", "Escape"},     {"Escape", "Escape"},       {"Tab", "Tab"},
    {"Space", "space"},    {"Backspace", "BackSpace"}, {"Delete", "Delete"},
    {"Insert", "Insert"},  {"Home", "Home"},           {"End", "End"},
    {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"},  {"Up", "Up"},
    {"Down", "Down"},      {"Left", "Left"},           {"Right", "Right"},
};

std::optional<Modifier> modifier_named(std::string_view part) {
  for (const auto& m : MODIFIERS)
    if (equals_ignoring_ascii_case(part, m.name)) return m.modifier;
  return std::nullopt;
}

// F1 to F24, without leading zeros.
std::optional<std::string> function_key(std::string_view part) {
  // The length limit also keeps the number to two digits, so it cannot overflow, and makes part[1]
  // readable below.
  if (part.size() < 2 || part.size() > 3 || ascii_lower(part[0]) != 'f') return std::nullopt;
  int number = 0;
  for (char c : part.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  // The first test refuses "F0" and "F05", the range refuses "F25".
  if (part[1] == '0' || number < 1 || number > 24) return std::nullopt;
  // Appended, not "F" + std::to_string(...): GCC 12 at -O3 takes the insertion into a
  // temporary for an overlapping copy and warns (-Wrestrict).
  std::string key = "F";
  key += std::to_string(number);
  return key;
}

std::optional<std::string> key_named(std::string_view part) {
  // One character is settled here, so "F" alone is the letter f and never a function key. Letters
  // are lowered without implying Shift: "Ctrl+S" and "Ctrl+s" both give "s".
  if (part.size() == 1) {
    const char c = part[0];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return std::string(1, ascii_lower(c));
    if (c >= '0' && c <= '9') return std::string(1, c);
    for (const auto& p : PUNCTUATION)
      if (part == p.text) return std::string(p.key);
    return std::nullopt;
  }
  for (const auto& k : NAMED_KEYS)
    if (equals_ignoring_ascii_case(part, k.text)) return std::string(k.key);
  return function_key(part);
}

}  // namespace

const StandardItemTraits& standard_item_traits(StandardItem kind) {
  // Indexing by the enum's value relies on the row order asserted above. The row is static, so the
  // reference stays valid.
  return STANDARD_ITEMS[static_cast<std::size_t>(kind)];
}

ItemLook item_look(const MenuEntry& entry) {
  ItemLook look;
  look.standard = entry.kind == MenuEntry::Kind::standard;
  const StandardItemTraits* traits =
      look.standard ? &standard_item_traits(entry.standard) : nullptr;
  // An empty text counts as not given, for label and shortcut separately: a copy item labelled
  // "Duplicate" with no shortcut still gets "Ctrl+C".
  look.label = entry.label.empty() && traits ? std::string(traits->default_label) : entry.label;
  look.shortcut =
      entry.shortcut.empty() && traits ? std::string(traits->default_shortcut) : entry.shortcut;
  // An entry can grey out a standard item but not enable one the table disables: services stays
  // grey even when entry.enabled is true.
  look.enabled = traits ? traits->enabled && entry.enabled : entry.enabled;
  return look;
}

std::optional<char> mnemonic_key(std::string_view label) {
  // Stopping one short leaves a trailing '&' without a mnemonic and keeps label[i + 1] in range.
  // Written as i + 1, the test also holds for an empty label, where size() - 1 would wrap.
  for (std::size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&') continue;
    // A doubled '&' is a literal one, and both are skipped: "Save && E&xit" gives 'x'.
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    const char c = ascii_lower(label[i + 1]);
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
    // The first single '&' decides, so "A & &B" has no mnemonic: a space follows it, and the
    // search does not go on to 'B'.
    return std::nullopt;
  }
  return std::nullopt;
}

// Modifiers come first and exactly one key last. "Ctrl+Shift+F5" sets ctrl, then shift, then finds
// no further '+' and takes "F5" as the key. "A+Ctrl" fails because A is no modifier, "Ctrl" alone
// because it is no key.
std::optional<Accelerator> parse_accelerator(std::string_view text) {
  Accelerator accelerator;
  for (;;) {
    const std::size_t plus = text.find('+');
    const std::string_view part = text.substr(0, plus);
    // Catches empty text, a leading or doubled '+', and a trailing one as in "Ctrl+".
    if (part.empty()) return std::nullopt;
    if (plus == std::string_view::npos) {
      auto key = key_named(part);
      if (!key) return std::nullopt;
      accelerator.key = std::move(*key);
      return accelerator;
    }
    const auto modifier = modifier_named(part);
    if (!modifier) return std::nullopt;
    bool& held = *modifier == Modifier::ctrl    ? accelerator.ctrl
                 : *modifier == Modifier::shift ? accelerator.shift
                 : *modifier == Modifier::alt   ? accelerator.alt
                                                : accelerator.super;
    // A modifier given twice is refused, also under two names, as in "Ctrl+Control+A".
    if (held) return std::nullopt;
    held = true;
    text.remove_prefix(plus + 1);
  }
}

}  // namespace orvane::shell
