#pragma once

#include <windows.h>

namespace orvane::shell::windows {

// The answer to WM_QUERYENDSESSION: whether the Windows session may end now. Not while the
// window holds work that is not saved; Windows then shows the user why, by the window's name.
bool session_may_end(HWND window, bool unsaved_work);

// The session goes on after all (WM_ENDSESSION with FALSE), or the work was saved: the reason
// given to Windows is taken back.
void session_goes_on(HWND window);

}  // namespace orvane::shell::windows
