#include "shell/gtk/gtk_window_keys.h"

#include "shell/gtk/gtk_window.h"
#include "shell/window_keys.h"

namespace orvane::shell::gtk {

namespace {

GdkModifierType held(guint state) {
  return GdkModifierType(state & gtk_accelerator_get_default_mod_mask());
}

void zoom(App& app, const WindowSpec& spec, int steps) {
  if (steps != 0 && spec.on_zoom_steps) spec.on_zoom_steps(app, steps);
}

}  // namespace

bool answer_window_key(GtkShellWindow& window, const GdkEventKey* event) {
  if (event->is_modifier) return false;
  const GdkModifierType mods = held(event->state);
  const char* name = gdk_keyval_name(event->keyval);
  if (!name) return false;
  const auto key = window_key({name, (mods & GDK_CONTROL_MASK) != 0, (mods & GDK_SHIFT_MASK) != 0,
                               (mods & GDK_MOD1_MASK) != 0, (mods & GDK_SUPER_MASK) != 0});
  if (!key) return false;
  WebKitWebView* view = window.web_view();
  switch (*key) {
    case WindowKey::reload:
      // As the menu's Reload: a stand-in page reloads the address it stands in for.
      (void)window.view().reload();
      return true;
    case WindowKey::reload_bypassing_cache:
      if (view) webkit_web_view_reload_bypass_cache(view);
      return true;
    case WindowKey::close:
      // As the close button and Alt+F4: the page is asked first about unsaved work.
      if (GtkWindow* gtk_window = window.gtk_window()) gtk_window_close(gtk_window);
      return true;
  }
  return false;
}

bool zoom_by_wheel(App& app, const WindowSpec& spec, ZoomGestures& state,
                   const GdkEventScroll* event) {
  if (held(event->state) != GDK_CONTROL_MASK) return false;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      zoom(app, spec, 1);
      return true;
    case GDK_SCROLL_DOWN:
      zoom(app, spec, -1);
      return true;
    case GDK_SCROLL_SMOOTH: {
      const ScrollZoom step = zoom_by_scroll(state.scroll_left, event->delta_y);
      state.scroll_left = step.left;
      zoom(app, spec, step.steps);
      return true;
    }
    default:
      // Sideways with Ctrl held: neither zoom nor scroll the page.
      return true;
  }
}

bool zoom_by_pinch(App& app, const WindowSpec& spec, ZoomGestures& state,
                   const GdkEventTouchpadPinch* event) {
  switch (event->phase) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
      state.pinch_steps = 0;
      return true;
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE: {
      // The scale is the pinch's since it began; only the steps not yet taken are taken now.
      const int steps = zoom_steps_of_pinch(event->scale);
      zoom(app, spec, steps - state.pinch_steps);
      state.pinch_steps = steps;
      return true;
    }
    default:
      state.pinch_steps = 0;
      return true;
  }
}

}  // namespace orvane::shell::gtk
