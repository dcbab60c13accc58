#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// Moving through a web view's history by keys and mouse buttons (gtk_history.cpp). Each says
// whether the event was one of those, in which case the step is taken if there is history to
// take it through.
bool follow_history_key(WebKitWebView* view, const GdkEventKey* event);
bool follow_history_button(WebKitWebView* view, const GdkEventButton* event);

}  // namespace orvane::shell::gtk
