#include "shell/windows/win_session.h"

namespace orvane::shell::windows {

bool session_may_end(HWND window, bool unsaved_work) {
  if (!unsaved_work) {
    ::ShutdownBlockReasonDestroy(window);
    return true;
  }
  // The words of the Linux program's hold on the logout.
  ::ShutdownBlockReasonCreate(window, L"A page has changes that are not saved");
  return false;
}

void session_goes_on(HWND window) {
  ::ShutdownBlockReasonDestroy(window);
}

}  // namespace orvane::shell::windows
