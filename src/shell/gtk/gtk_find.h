#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/result.h"
#include "shell/menu.h"

namespace orvane::shell::gtk {

// The find bar (gtk_find.cpp): the web view in a column below its find bar, which is made the
// first time it is opened.
GtkWidget* with_find_bar(WebKitWebView* view);
Result<void> open_find_bar(WebKitWebView* view);
// Performs an editing command of the menu in a text field of the window itself, when one has
// the focus; whether one had.
bool edit_focused_field(GtkWindow* window, StandardItem command);

}  // namespace orvane::shell::gtk
