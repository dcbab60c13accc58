#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// Printing (gtk_print.cpp): a print operation, the page's own included, starts with the last
// print's choices.
void prepare_print(WebKitPrintOperation* operation);
// Prints the view's page through the print dialog, modal to `window`.
void print_page(WebKitWebView* view, GtkWindow* window);

}  // namespace orvane::shell::gtk
