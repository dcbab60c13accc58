#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app.h"

namespace orvane::shell::gtk {

class GtkShellWindow;

// The keys every program's window answers beside its menu (F5, Ctrl+F5, Ctrl+W), and zoom by
// Ctrl + wheel or a touchpad's pinch (gtk_window_keys.cpp). Each says whether it took the event.
bool answer_window_key(GtkShellWindow& window, const GdkEventKey* event);

// What one web view's zoom gestures have left over between events.
struct ZoomGestures {
  double scroll_left = 0.0;
  int pinch_steps = 0;
};
bool zoom_by_wheel(App& app, const WindowSpec& spec, ZoomGestures& state,
                   const GdkEventScroll* event);
bool zoom_by_pinch(App& app, const WindowSpec& spec, ZoomGestures& state,
                   const GdkEventTouchpadPinch* event);

}  // namespace orvane::shell::gtk
