// With the engine drawing without compositing, as this program has it draw, a page that holds
// the pointer lock can leave the window's picture frozen on what it showed then: another site's
// look-alike screen stays in view while the window is really elsewhere, and the bar above it may
// be gone. A practice-management service has no use for the lock, so no page gets it.

#include "shell/gtk/gtk_page_takeover.h"

#include "shell/page_takeover.h"

namespace orvane::shell::gtk {

bool refuse_screen_takeover(WebKitPermissionRequest* request) {
  if (!WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return false;
  if (takeover_answer(ScreenTakeover::pointer_lock) == TakeoverAnswer::refuse)
    webkit_permission_request_deny(request);
  else
    webkit_permission_request_allow(request);
  return true;
}

}  // namespace orvane::shell::gtk
