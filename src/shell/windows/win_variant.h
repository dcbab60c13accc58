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

// Whether what the program does for the desktop is written to the standard error stream, which
// is how the tests see it: the answer of each reachability check (whether the road the check
// took leads to the service), the title bar's mode, the host bar's font size, and the end of the
// Windows session.
extern const bool logs_desktop;

// Whether the main window takes the tests' stand-ins for what only a page can bring about:
// SHOW_HOST_BAR_MESSAGE shows the host bar (with a button that logs "host bar button"), and
// UNSAVED_WORK_MESSAGE (wparam 1 or 0) says that the page holds unsaved work, or no longer, and
// NEW_DPI_MESSAGE (wparam the DPI) stands in for the WM_DPICHANGED of a move to a monitor of that
// scale, which Wine never sends, and MENU_KEY_MESSAGE (wparam a virtual key) stands in for the
// page's engine handing on Alt and that key.
extern const bool takes_test_requests;
inline constexpr const wchar_t* SHOW_HOST_BAR_MESSAGE = L"com.brevonco.orvane.test.show-host-bar";
inline constexpr const wchar_t* UNSAVED_WORK_MESSAGE = L"com.brevonco.orvane.test.unsaved-work";
inline constexpr const wchar_t* NEW_DPI_MESSAGE = L"com.brevonco.orvane.test.new-dpi";
inline constexpr const wchar_t* MENU_KEY_MESSAGE = L"com.brevonco.orvane.test.menu-key";

}  // namespace orvane::shell::windows::variant
