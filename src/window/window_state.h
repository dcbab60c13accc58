#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "window/window_state_record.h"

namespace orvane {

inline constexpr std::string_view WINDOW_STATE_PLUGIN = "window-state";

// The "window-state" facility: remembers each window's geometry and state across runs in
// ".window-state.json" under the roaming data folder of the application identifier, with
// every aspect enabled. The shell drives it through the plug-in hooks:
//   on_app_start       loads the file, before any window exists;
//   on_window_created  restores the window right after it is created and before it is shown:
//                      the restore is what shows the window and gives it the focus (unless its
//                      record says it was hidden), so create windows hidden;
//   on_window_event    records moves and resizes and, on a close request, the whole state of
//                      the live window; deliver these from the event loop;
//   on_app_exit        writes the file, after the event loop has ended; windows still open
//                      are read once more, closed ones keep what their close request recorded.
// Failures in the hooks are dropped.
std::unique_ptr<shell::Plugin> make_window_state_plugin();

// The facility's commands for pages. They find the facility registered under
// WINDOW_STATE_PLUGIN in `app` and fail when it is not there. They query and change windows,
// so the bridge must run them where the shell allows that (the event-loop thread). "flags" is
// a StateAspects value; when absent, every aspect.

// Brings the records of open windows up to date and writes the file, as at exit.
shell::Result<void> save_window_state(shell::App& app, std::optional<std::uint64_t> flags);

// Restores the window with the label as when it was created, and answers the first failure.
shell::Result<void> restore_state(shell::App& app, std::string_view label,
                                  std::optional<std::uint64_t> flags);

// The name of the file, without its folder.
std::string filename();

// What the facility remembers for the label right now, if anything.
std::optional<WindowRecord> remembered_window(shell::App& app, std::string_view label);

}  // namespace orvane
