#pragma once

// What sets the build of the program that the tests run under Wine apart from the one that
// ships. Defined in win_variant.cpp, which each executable compiles on its own, so that both
// link the very same backend library.

namespace orvane::shell::windows::variant {

// Whether each menu command is written to the standard error stream as it is dispatched, which
// is how the tests see a shortcut reach the program.
extern const bool logs_menu_commands;

// Whether the main window writes its menu bar, as the Win32 menu API reads it back, to the
// standard error stream when the tests' probe asks (DESCRIBE_MENU_MESSAGE). Wine keeps a
// program's menus to itself, so no other process can read them there.
extern const bool describes_menu_on_request;
inline constexpr const wchar_t* DESCRIBE_MENU_MESSAGE = L"com.brevonco.orvane.test.describe-menu";

// Whether the window stays, without a page, when the WebView2 runtime is missing (as it always
// is under Wine), so that the tests can go on with the window, its menu and its state. The
// program that ships tells the user and ends instead.
extern const bool runs_without_web_view;

// Whether the answer of each reachability check is written to the standard error stream, which
// is how the tests see the road the check took lead to the service or not.
extern const bool logs_reachability;

}  // namespace orvane::shell::windows::variant
