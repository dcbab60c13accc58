#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

class GtkShellApp;
class GtkShellWindow;

// What a page may ask the engine for (gtk_permissions.cpp): the service's own top page its
// notifications, and, once the user allows it in the program's question, the microphone, the
// camera and reading the clipboard; nobody anything else. The answers are remembered in the
// program's state until the user takes them back.

// A web view's handlers pass on: the service page's word that it is about to ask (whether the
// message was that), and the engine's request (always taken).
bool note_permission_announcement(WebKitWebView* view, WebKitUserMessage* message);
bool answer_site_permission(GtkShellApp& app, GtkShellWindow& window,
                            WebKitPermissionRequest* request);
// The window's title says while the page uses the microphone or the camera.
void show_capture_state(GtkShellWindow& window);
// Forgets every remembered answer, so that the service's next request asks again.
void forget_site_permissions(GtkShellApp& app);

}  // namespace orvane::shell::gtk
