#pragma once

#include <gtk/gtk.h>

#include <vector>

#include "shell/app.h"

namespace orvane::shell::gtk {

class GtkShellApp;
class GtkShellWindow;

// The menu bar (gtk_menu.cpp), whose items report to the application and whose shortcuts go
// into `accelerators`.
GtkWidget* build_menu_bar(GtkShellApp& app, const std::vector<MenuEntry>& entries,
                          GtkAccelGroup* accelerators);
// What a standard item of the menu does, to the main window when it needs one.
void perform_standard_item(App& app, GtkShellWindow* main, StandardItem kind);

}  // namespace orvane::shell::gtk
