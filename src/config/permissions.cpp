/*
 * Builds the tables that settle which native commands a page may call and what the facilities
 * behind them may act on. The commands are written down once, grouped by facility, and grant_table
 * flattens those groups into one entry per command, each with the same grant. The denial table
 * stays empty, and the scope table narrows the opener facility alone. Each table is a
 * function-local static, built on the first call and then handed out by const reference, so
 * callers share one copy that never changes.
 */
#include "config/permissions.h"

#include <string>
#include <string_view>
#include <vector>

#include "config/service.h"

namespace orvane {

namespace {

// One facility with its granted commands. The views own nothing and point at string literals,
// which last as long as the program; text built at run time would dangle here.
struct FacilityCommands {
  std::string_view facility;
  std::vector<std::string_view> commands;
};

// Of the window facility only queries and the maximise toggle: nothing here closes, moves or
// resizes a window. Kept inside a function so that no other static can see it half built.
const std::vector<FacilityCommands>& granted_commands() {
  // clang-format off
  static const std::vector<FacilityCommands> list = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
               "supports_multiple_windows", "version",
               "shell_version"}},  // the version of the shell, not of the program

      {"event", {"emit", "emit_to", "listen", "unlisten"}},

      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},

      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
                "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
                "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
                "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},

      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"}},

      {"resources", {"close"}},

      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},

      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position",
                   "webview_size"}},

      {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position",
                  "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                  "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                  "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                  "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                  "outer_position", "outer_size", "primary_monitor", "scale_factor",
                  "scene_identifier", "theme", "title"}},

      {"dialog", {"message", "open", "save"}},

      {"opener", {"open_url", "reveal_item_in_dir"}},

      {"window-state", {"filename", "restore_state", "save_window_state"}},
  };
  // clang-format on
  return list;
}

}  // namespace

// Adding a command to granted_commands is enough to grant it, because the lambda walks that list
// on the first call. Later calls return the finished table without building it again.
const shell::GrantTable& grant_table() {
  static const shell::GrantTable table = [] {
    shell::GrantTable built;
    for (const FacilityCommands& facility : granted_commands())
      for (std::string_view command : facility.commands) {
        // The key joins facility and command, so "window" and "theme" give "plugin:window|theme".
        // A misspelt name in the list still makes an entry, just under a key that no real command
        // has.
        std::string name = "plugin:";
        name.append(facility.facility).append("|").append(command);
        // A one-element list is assigned, so a command listed twice still ends with a single
        // grant. The scope stays unset here; limits on what a command acts on are in
        // facility_scopes.
        built[std::move(name)] = {shell::CommandGrant{.origin = shell::OriginKind::local,
                                                      .windows = {std::string(MAIN_WINDOW)},
                                                      .webviews = {},
                                                      .scope = std::nullopt,
                                                      .url_pattern = std::nullopt}};
      }
    return built;
  }();
  return table;
}

// Holds no entries, so nothing that grant_table grants is taken back here.
const shell::GrantTable& denial_table() {
  static const shell::GrantTable table;
  return table;
}

// Keyed by the bare facility name, "opener", not by the "plugin:" form that grant_table uses. A
// "file:" address fits none of the four allowed patterns.
const shell::ScopeTable& facility_scopes() {
  static const shell::ScopeTable table = {
      {"opener",
       shell::ScopeEntry{
           .allow = {nlohmann::json{{"url", "mailto:*"}}, nlohmann::json{{"url", "tel:*"}},
                     nlohmann::json{{"url", "http://*"}}, nlohmann::json{{"url", "https://*"}}},
           .deny = {}}},
  };
  return table;
}

}  // namespace orvane
