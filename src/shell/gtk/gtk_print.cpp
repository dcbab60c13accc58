#include "shell/gtk/gtk_print.h"

namespace orvane::shell::gtk {

namespace {

// The printer, paper and options of the last print of this run are what the dialog offers next,
// as it does in every GNOME program; nothing is kept across runs.
struct LastPrint {
  GtkPrintSettings* settings = nullptr;
  GtkPageSetup* page_setup = nullptr;
};

LastPrint& last_print() {
  static LastPrint last;
  return last;
}

// Only a print that happened is remembered, not one whose dialog was cancelled.
void on_finished(WebKitPrintOperation* operation, gpointer) {
  LastPrint& last = last_print();
  if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation))
    g_set_object(&last.settings, settings);
  if (GtkPageSetup* page_setup = webkit_print_operation_get_page_setup(operation))
    g_set_object(&last.page_setup, page_setup);
}

constexpr const char* PAGE_PRINT_KEY = "orvane-page-print";

void page_print_done(gpointer data) {
  auto* guard = static_cast<std::weak_ptr<PageDialogGuard>*>(data);
  if (auto held = guard->lock()) held->closed(DialogClock::now(), false);
  delete guard;
}

}  // namespace

void watch_page_print(WebKitPrintOperation* operation,
                      const std::shared_ptr<PageDialogGuard>& guard) {
  g_object_set_data_full(G_OBJECT(operation), PAGE_PRINT_KEY,
                         new std::weak_ptr<PageDialogGuard>(guard), page_print_done);
}

void prepare_print(WebKitPrintOperation* operation) {
  const LastPrint& last = last_print();
  if (last.settings) webkit_print_operation_set_print_settings(operation, last.settings);
  if (last.page_setup) webkit_print_operation_set_page_setup(operation, last.page_setup);
  g_signal_connect(operation, "finished", G_CALLBACK(on_finished), nullptr);
}

void print_page(WebKitWebView* view, GtkWindow* window) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  prepare_print(operation);
  // The dialog is modal to the window and runs its own loop until it is closed; the print itself
  // goes on after that, holding the operation as long as it needs it.
  webkit_print_operation_run_dialog(operation, window);
  g_object_unref(operation);
}

}  // namespace orvane::shell::gtk
