#include "menu/app_menu.h"

#include <string>
#include <utility>
#include <vector>

#include "config/client_config.h"

namespace orvane {

namespace {

using shell::MenuEntry;
using shell::StandardItem;

// The id must equal one in the ACTIONS table of the menu dispatch: handle_menu_event ignores an
// unknown id silently, so a typo gives an item that does nothing. Without a shortcut the item can
// only be chosen from the menu.
MenuEntry command(std::string label, std::string id, std::string shortcut = {}) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::command;
  entry.label = std::move(label);
  entry.id = std::move(id);
  entry.shortcut = std::move(shortcut);
  return entry;
}

// The label and the shortcut stay empty unless they replace the kind's default.
MenuEntry standard(StandardItem kind, std::string label = {}, std::string shortcut = {}) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::standard;
  entry.standard = kind;
  entry.label = std::move(label);
  entry.shortcut = std::move(shortcut);
  // Whether the item starts enabled is the shell's decision for this kind; command items keep the
  // default of MenuEntry.
  entry.enabled = shell::standard_item_traits(kind).enabled;
  return entry;
}

MenuEntry separator() {
  // A default-constructed entry serves as the separator, so this depends on the defaults of
  // MenuEntry.
  return MenuEntry{};
}

// Takes the finished list by value and moves it in, so the entry owns its children.
MenuEntry submenu(std::string label, std::vector<MenuEntry> entries) {
  MenuEntry entry;
  entry.kind = MenuEntry::Kind::submenu;
  entry.label = std::move(label);
  entry.entries = std::move(entries);
  return entry;
}

// `name` as a label whose first letter is its mnemonic; an "&" of its own is shown as written.
std::string mnemonic(const std::string& name) {
  std::string label = "&";
  for (char c : name) {
    if (c == '&') label += '&';
    label += c;
  }
  return label;
}

// clang-format off
std::vector<MenuEntry> product_menu(const std::string& product) {
  return {
      standard(StandardItem::about,        "About " + product),
      command("Check for Updates...",      "updates"),
      separator(),
      command("Settings...",               "settings",     "CmdOrCtrl+,"),
      // The answers to the service's questions about the microphone, camera and clipboard.
      command("Reset Permissions",         "reset_permissions"),
      separator(),
      standard(StandardItem::services),
      separator(),
      standard(StandardItem::hide),
      standard(StandardItem::hide_others),
      standard(StandardItem::show_all),
      separator(),
      // Every program of the desktop quits with Ctrl+Q; Exit has no shortcut of its own.
      standard(StandardItem::quit,         {}, "CmdOrCtrl+Q"),
  };
}

// "upload" leads to the same page as "go_files" in the Go menu, "/app/vault". Print works on
// whatever page the window shows and does not navigate first.
std::vector<MenuEntry> file_menu() {
  return {
      command("New Matter",                "new_matter",   "CmdOrCtrl+N"),
      command("New Invoice",               "new_invoice",  "CmdOrCtrl+Shift+N"),
      command("Upload Files...",           "upload",       "CmdOrCtrl+U"),
      separator(),
      standard(StandardItem::close_window),
      separator(),
      command("Print...",                  "print",        "CmdOrCtrl+P"),
  };
}

// Only Find passes through the menu dispatch; the other items are standard kinds with no action
// there.
std::vector<MenuEntry> edit_menu() {
  return {
      standard(StandardItem::undo),
      standard(StandardItem::redo),
      separator(),
      standard(StandardItem::cut),
      standard(StandardItem::copy),
      standard(StandardItem::paste),
      standard(StandardItem::select_all),
      separator(),
      command("Find...",                   "find",         "CmdOrCtrl+F"),
  };
}

// The zoom items move one stored factor by 0.1 a step: from 1.0, Zoom In gives 1.1, and a step
// below 0.6 or above 2.0 stops at that limit. Actual Size sets it back to 1.0.
std::vector<MenuEntry> view_menu() {
  return {
      command("Reload",                    "reload",       "CmdOrCtrl+R"),
      separator(),
      command("Actual Size",               "zoom_reset",   "CmdOrCtrl+0"),
      command("Zoom In",                   "zoom_in",      "CmdOrCtrl+="),
      command("Zoom Out",                  "zoom_out",     "CmdOrCtrl+-"),
      separator(),
      standard(StandardItem::full_screen),
  };
}

// The digits follow the order of the items by hand, so inserting one among the first six means
// renumbering those after it.
std::vector<MenuEntry> go_menu() {
  return {
      command("Home",                      "go_home",      "CmdOrCtrl+1"),
      command("Matters",                   "go_matters",   "CmdOrCtrl+2"),
      command("Files",                     "go_files",     "CmdOrCtrl+3"),
      command("Calendar",                  "go_calendar",  "CmdOrCtrl+4"),
      command("Billing",                   "go_billing",   "CmdOrCtrl+5"),
      command("Assistant",                 "go_assistant", "CmdOrCtrl+6"),
      separator(),
      command("Tasks",                     "go_tasks"),
      command("Compliance",                "go_compliance"),
  };
}

// "Zoom" here is the window's maximize, unrelated to the zoom of the page in the View menu.
std::vector<MenuEntry> window_menu() {
  return {
      standard(StandardItem::minimize),
      standard(StandardItem::maximize,     "Zoom"),
  };
}

// Help and Support opens inside the main window; the other two items open in the browser.
std::vector<MenuEntry> help_menu() {
  return {
      command("Help and Support",          "help_centre"),
      command("Legal and Privacy",         "help_legal"),
      command("Open ORVANE in Browser",    "help_browser"),
  };
}
// clang-format on

}  // namespace

shell::Result<void> build_app_menu(shell::App& app) {
  const std::string& product = client_config().app.package.name;
  std::vector<MenuEntry> menu_bar;
  // Each menu opens with Alt and its first letter, as a desktop program's menus do.
  menu_bar.push_back(submenu(mnemonic(product), product_menu(product)));
  menu_bar.push_back(submenu("&File", file_menu()));
  menu_bar.push_back(submenu("&Edit", edit_menu()));
  menu_bar.push_back(submenu("&View", view_menu()));
  menu_bar.push_back(submenu("&Go", go_menu()));
  menu_bar.push_back(submenu("&Window", window_menu()));
  menu_bar.push_back(submenu("&Help", help_menu()));
  return app.set_menu(std::move(menu_bar));
}

}  // namespace orvane
