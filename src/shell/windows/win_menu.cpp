#include "shell/windows/win_menu.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/windows/text.h"

namespace orvane::shell::windows {

namespace {

// One row serves two lookups: virtual_key_of() takes `key` from it and shortcut_text() takes
// `shown`. Two names may share a key, as "equal" and "plus" do.
struct NamedKey {
  const char* name;
  UINT key;
  const wchar_t* shown;
};

// Key names as parse_accelerator gives them, with the key of a US layout that types them.
constexpr NamedKey NAMED_KEYS[] = {
    {"comma", VK_OEM_COMMA, L","},
    {"equal", VK_OEM_PLUS, L"="},
    {"minus", VK_OEM_MINUS, L"-"},
    {"period", VK_OEM_PERIOD, L"."},
    {"slash", VK_OEM_2, L"/"},
    {"semicolon", VK_OEM_1, L";"},
    {"apostrophe", VK_OEM_7, L"'"},
    {"bracketleft", VK_OEM_4, L"["},
    {"bracketright", VK_OEM_6, L"]"},
    {"backslash", VK_OEM_5, L"\\"},
    {"grave", VK_OEM_3, L"`"},
    {"plus", VK_OEM_PLUS, L"Plus"},
    {"Return", VK_RETURN, L"Enter"},
    {"Escape", VK_ESCAPE, L"Esc"},
    {"Tab", VK_TAB, L"Tab"},
    {"space", VK_SPACE, L"Space"},
    {"BackSpace", VK_BACK, L"Backspace"},
    {"Delete", VK_DELETE, L"Del"},
    {"Insert", VK_INSERT, L"Ins"},
    {"Home", VK_HOME, L"Home"},
    {"End", VK_END, L"End"},
    {"Page_Up", VK_PRIOR, L"PgUp"},
    {"Page_Down", VK_NEXT, L"PgDn"},
    {"Up", VK_UP, L"Up"},
    {"Down", VK_DOWN, L"Down"},
    {"Left", VK_LEFT, L"Left"},
    {"Right", VK_RIGHT, L"Right"},
};

// The editing items act on whatever has the focus, the page's text fields above all; their keys
// must reach the page, so they are shown but never taken as the window's accelerators.
bool is_editing(StandardItem kind) {
  switch (kind) {
    case StandardItem::undo:
    case StandardItem::redo:
    case StandardItem::cut:
    case StandardItem::copy:
    case StandardItem::paste:
    case StandardItem::select_all:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Letters and digits need no table, because their virtual keys equal the character codes of 'A' to
// 'Z' and '0' to '9': "c" gives 'A' + 2, which is 'C'.
UINT virtual_key_of(const std::string& key) {
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return static_cast<UINT>('A' + (c - 'a'));
    if (c >= '0' && c <= '9') return static_cast<UINT>(c);
  }
  if (key.size() >= 2 && key[0] == 'F') {
    // "F12" gives VK_F1 + 11. A name without a number after the F yields 0 here and goes on to the
    // table, like a number above 24.
    const int number = std::atoi(key.c_str() + 1);
    if (number >= 1 && number <= 24) return static_cast<UINT>(VK_F1 + number - 1);
  }
  for (const auto& named : NAMED_KEYS)
    if (key == named.name) return named.key;
  return 0;
}

std::wstring shortcut_text(const Accelerator& accelerator) {
  std::wstring text;
  if (accelerator.ctrl) text += L"Ctrl+";
  if (accelerator.shift) text += L"Shift+";
  if (accelerator.alt) text += L"Alt+";
  if (accelerator.super) text += L"Win+";
  const std::string& key = accelerator.key;
  if (key.size() == 1) {
    text += static_cast<wchar_t>(key[0] >= 'a' && key[0] <= 'z' ? key[0] - 'a' + 'A' : key[0]);
    return text;
  }
  for (const auto& named : NAMED_KEYS)
    if (key == named.name) return text + named.shown;
  // Function keys are not in the table, so "F5" is shown under its own name.
  return text + platform::utf16_or_empty(key);
}

WinMenu::WinMenu(const std::vector<MenuEntry>& entries) {
  bar_ = build(entries, true);
  for (std::size_t i = 0; i < commands_.size(); ++i) {
    const MenuCommand& command = commands_[i];
    // A greyed-out item does not act through its shortcut either.
    if (!command.accelerator || !command.enabled || (command.standard && is_editing(command.kind)))
      continue;
    const UINT key = virtual_key_of(command.accelerator->key);
    // The item keeps the shortcut in its label, but no key press will trigger it.
    if (key == 0) continue;
    ACCEL accel{};
    // FVIRTKEY makes Windows read `key` as a virtual key, not as a character. command_for_key()
    // builds the same flags, so both sides must change together.
    accel.fVirt = FVIRTKEY;
    if (command.accelerator->ctrl) accel.fVirt |= FCONTROL;
    if (command.accelerator->shift) accel.fVirt |= FSHIFT;
    if (command.accelerator->alt) accel.fVirt |= FALT;
    // Windows has no accelerator modifier for the Windows key: such a shortcut is only shown.
    if (command.accelerator->super) continue;
    accel.key = static_cast<WORD>(key);
    accel.cmd = static_cast<WORD>(FIRST_COMMAND_ID + i);
    shortcuts_.push_back(accel);
  }
  // Windows makes no table from zero entries; accelerators_ then stays null.
  if (!shortcuts_.empty())
    accelerators_ =
        ::CreateAcceleratorTableW(shortcuts_.data(), static_cast<int>(shortcuts_.size()));
}

// The accelerator table is freed here even after given_to_window(), since a window takes over only
// the menu. DestroyMenu also destroys the submenus, so the bar is the one handle to release.
WinMenu::~WinMenu() {
  if (accelerators_) ::DestroyAcceleratorTable(accelerators_);
  if (owned_ && bar_) ::DestroyMenu(bar_);
}

HMENU WinMenu::build(const std::vector<MenuEntry>& entries, bool bar) {
  HMENU menu = bar ? ::CreateMenu() : ::CreatePopupMenu();
  for (const MenuEntry& entry : entries) {
    switch (entry.kind) {
      case MenuEntry::Kind::separator:
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        break;
      case MenuEntry::Kind::submenu: {
        if (bar)
          if (const auto key = mnemonic_key(entry.label)) menu_keys_.push_back(*key);
        HMENU sub = build(entry.entries, false);
        const UINT flags = MF_POPUP | MF_STRING | (entry.enabled ? MF_ENABLED : MF_GRAYED);
        ::AppendMenuW(menu, flags, reinterpret_cast<UINT_PTR>(sub),
                      platform::utf16_or_empty(entry.label).c_str());
        break;
      }
      case MenuEntry::Kind::command:
      case MenuEntry::Kind::standard: {
        const ItemLook look = item_look(entry);
        MenuCommand command;
        command.standard = look.standard;
        command.kind = entry.standard;
        command.id = entry.id;
        command.accelerator = parse_accelerator(look.shortcut);
        command.enabled = look.enabled;
        // Labels use "&" for the mnemonic as Win32 menus do; the shortcut goes after a tab,
        // where Windows aligns it.
        std::wstring text = platform::utf16_or_empty(look.label);
        if (command.accelerator) text += L"\t" + shortcut_text(*command.accelerator);
        const UINT id = FIRST_COMMAND_ID + static_cast<UINT>(commands_.size());
        ::AppendMenuW(menu, MF_STRING | (command.enabled ? MF_ENABLED : MF_GRAYED), id,
                      text.c_str());
        commands_.push_back(std::move(command));
        break;
      }
    }
  }
  return menu;
}

const MenuCommand* WinMenu::command(UINT id) const {
  // The lower bound is tested first because the subtraction is unsigned and would wrap for a
  // smaller id.
  if (id < FIRST_COMMAND_ID || id - FIRST_COMMAND_ID >= commands_.size()) return nullptr;
  return &commands_[id - FIRST_COMMAND_ID];
}

// The modifiers must match exactly: Ctrl+Shift+C does not trigger a shortcut of Ctrl+C. When two
// items share a shortcut, the earlier one in the menu wins.
std::optional<UINT> WinMenu::command_for_key(UINT key, bool ctrl, bool shift, bool alt) const {
  BYTE modifiers = FVIRTKEY;
  if (ctrl) modifiers |= FCONTROL;
  if (shift) modifiers |= FSHIFT;
  if (alt) modifiers |= FALT;
  for (const ACCEL& shortcut : shortcuts_)
    if (shortcut.fVirt == modifiers && shortcut.key == key) return shortcut.cmd;
  return std::nullopt;
}

bool WinMenu::opens_a_menu(UINT virtual_key) const {
  char key = 0;
  if (virtual_key >= 'A' && virtual_key <= 'Z') key = static_cast<char>('a' + (virtual_key - 'A'));
  if (virtual_key >= '0' && virtual_key <= '9') key = static_cast<char>(virtual_key);
  return key && std::find(menu_keys_.begin(), menu_keys_.end(), key) != menu_keys_.end();
}

}  // namespace orvane::shell::windows
