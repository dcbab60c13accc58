#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

class GtkShellApp;
class GtkShellWindow;

// Files dropped from another program onto the service's page (gtk_drop.cpp): the window reads
// them and gives them to the page's drop, where the engine gives only their addresses. Each
// returns what the signal's handler returns; the engine goes on with the drop either way.
void drop_data_arrived(GtkShellApp& app, GtkShellWindow& window, GdkDragContext* context,
                       GtkSelectionData* data);
gboolean drop_starts(GtkShellApp& app, GtkShellWindow& window, GdkDragContext* context);

}  // namespace orvane::shell::gtk
