#include "shell/gtk/gtk_start_failure.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace orvane::shell::gtk {

void report_start_failure(const std::string& message) {
  std::fprintf(stderr, "error while running ORVANE: %s\n", message.c_str());
  if (!gdk_display_get_default()) return;
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                          GTK_BUTTONS_CLOSE, "%s", "ORVANE could not start");
  // The error's own text may name a file or come from the system: text, never markup.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "ORVANE");
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

}  // namespace orvane::shell::gtk
