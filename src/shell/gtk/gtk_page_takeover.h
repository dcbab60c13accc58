#pragma once

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// Answers a page's request to take the pointer over, which the program refuses for every page
// (gtk_page_takeover.cpp). Whether the request was one of those, and is now answered.
bool refuse_screen_takeover(WebKitPermissionRequest* request);

}  // namespace orvane::shell::gtk
