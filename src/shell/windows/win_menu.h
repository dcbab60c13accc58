#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"

namespace orvane::shell::windows {

// What one item of a Win32 menu stands for: a command of the program, or a standard item that
// the shell performs itself. Its command id is FIRST_COMMAND_ID plus its index.
struct MenuCommand {
  bool standard = false;
  StandardItem kind = StandardItem::about;
  std::string id;
  std::optional<Accelerator> accelerator;
  bool enabled = true;
};

inline constexpr UINT FIRST_COMMAND_ID = 1000;

// A window's menu bar built from the menu tree, with its accelerator table. Owns both.
class WinMenu {
 public:
  explicit WinMenu(const std::vector<MenuEntry>& entries);
  ~WinMenu();
  WinMenu(const WinMenu&) = delete;
  WinMenu& operator=(const WinMenu&) = delete;

  // The bar, until a window takes it: SetMenu makes the window its owner.
  HMENU bar() const { return bar_; }
  void given_to_window() { owned_ = false; }
  HACCEL accelerators() const { return accelerators_; }
  const MenuCommand* command(UINT id) const;
  // The id of the command whose shortcut a key press is, with the modifiers held now: the same
  // shortcuts as the accelerator table's, so editing keys are never among them (they belong to
  // the page).
  std::optional<UINT> command_for_key(UINT virtual_key, bool ctrl, bool shift, bool alt) const;
  // Whether Alt and `virtual_key` open one of the bar's menus, by its mnemonic.
  bool opens_a_menu(UINT virtual_key) const;

 private:
  HMENU build(const std::vector<MenuEntry>& entries, bool bar);

  std::vector<MenuCommand> commands_;
  HMENU bar_ = nullptr;
  bool owned_ = true;
  // What the accelerator table was made from, kept for the key presses that never reach it.
  std::vector<ACCEL> shortcuts_;
  // The mnemonics of the bar's menus, lower case.
  std::vector<char> menu_keys_;
  HACCEL accelerators_ = nullptr;
};

// The virtual key of a key name as parse_accelerator gives it; 0 when Windows has none.
UINT virtual_key_of(const std::string& key);

// How a shortcut is shown after an item's label: "Ctrl+Shift+N", "Ctrl+,".
std::wstring shortcut_text(const Accelerator& accelerator);

}  // namespace orvane::shell::windows
