#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "shell/page_dialogs.h"

namespace orvane::shell::gtk {

// Printing (gtk_print.cpp): a print operation, the page's own included, starts with the last
// print's choices.
void prepare_print(WebKitPrintOperation* operation);
// A page's own print, one of its dialogs: `guard` hears that it has been answered when the
// engine lets the operation go, at once when its dialog was cancelled, when the pages are out
// when it was not.
void watch_page_print(WebKitPrintOperation* operation,
                      const std::shared_ptr<PageDialogGuard>& guard);
// Prints the view's page through the print dialog, modal to `window`.
void print_page(WebKitWebView* view, GtkWindow* window);

}  // namespace orvane::shell::gtk
