#pragma once

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

class GtkShellApp;

// Fits the web view's context menu to a program of one window (gtk_context_menu.cpp). Whether
// no menu is to be shown at all, as nothing is left in it.
bool shape_context_menu(GtkShellApp& app, WebKitContextMenu* menu, WebKitHitTestResult* hit);

}  // namespace orvane::shell::gtk
