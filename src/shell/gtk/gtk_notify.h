#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/app.h"

namespace orvane::shell::gtk {

class GtkShellApp;

// Desktop notifications (gtk_notify.cpp): the application's actions that their buttons and clicks
// activate, and the origins allowed to notify.
void add_notification_actions(GtkShellApp& app, GtkApplication* application);
void allow_notifications(WebKitWebContext* context, const std::vector<std::string>& origins);
// Sends the program's own notification, when there is a session bus to send it by.
void send_notification(GApplication* application, const Notification& notification);
// Whether a notification service is on the session bus, running or to be started by the bus: a
// bare window manager or a remote desktop often has none, and a notification sent there is read
// by nobody.
bool notification_service_present(GApplication* application);

// What a web view's handlers pass on, each returning whether it took the signal: a page's
// notification, shown as the application's, and the page's question whether it may notify (its
// request to is answered with the other permissions, gtk_permissions.cpp).
bool show_page_notification(GtkShellApp& app, WebKitWebView* view,
                            WebKitNotification* notification);
bool answer_permission_query(WebKitWebView* view, WebKitPermissionStateQuery* query);

}  // namespace orvane::shell::gtk
