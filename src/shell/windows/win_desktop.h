#pragma once

#include <windows.h>

namespace orvane::shell::windows {

// Whether the user has set the apps' mode to dark (Settings > Personalisation > Colours).
bool apps_use_dark_mode();

// Gives `window`'s title bar the apps' mode, as the system's own windows have it; what does not
// apply (a Windows before the dark title bar) leaves the bar light. Answers the mode asked for.
bool follow_apps_mode(HWND window);

// Whether a WM_SETTINGCHANGE says that the apps' mode or colours may have changed.
bool is_colour_change(LPARAM lparam);

// The font of the system's message text at `dpi`, for the program's own controls: the stock
// GUI font is one size for every monitor. The caller owns it (DeleteObject); null on failure.
HFONT message_font(UINT dpi);

// Lets Tab and Shift+Tab on `control` (a push button) call `moved` instead of doing nothing:
// the window is no dialog, so Windows moves no focus by itself.
void on_tab(HWND control, void (*moved)(HWND control, void* data), void* data);

}  // namespace orvane::shell::windows
