// Moving through the window's history as in every GNOME program that shows web pages: Alt+Left
// and Alt+Right, the Back and Forward keys of keyboards that have them, and the mouse's back and
// forward buttons. There is no toolbar; the keys need no menu item.

#include <optional>
#include <string>

#include "shell/gtk/gtk_shell.h"

namespace orvane::shell::gtk {
namespace {

enum class Step { back, forward };

struct Owner {
  GtkShellApp* app;
  std::string label;
};

constexpr guint MOUSE_BACK_BUTTON = 8;
constexpr guint MOUSE_FORWARD_BUTTON = 9;

std::optional<Step> step_for_key(const GdkEventKey* event) {
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  switch (event->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      if (modifiers == GDK_MOD1_MASK) return Step::back;
      break;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      if (modifiers == GDK_MOD1_MASK) return Step::forward;
      break;
    case GDK_KEY_Back:
      if (modifiers == 0) return Step::back;
      break;
    case GDK_KEY_Forward:
      if (modifiers == 0) return Step::forward;
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<Step> step_for_button(const GdkEventButton* event) {
  if (event->type != GDK_BUTTON_PRESS) return std::nullopt;
  if (event->button == MOUSE_BACK_BUTTON) return Step::back;
  if (event->button == MOUSE_FORWARD_BUTTON) return Step::forward;
  return std::nullopt;
}

void take(const Owner& owner, Step step) {
  auto* window = static_cast<GtkShellWindow*>(owner.app->window(owner.label));
  WebKitWebView* view = window ? window->web_view() : nullptr;
  if (!view) return;
  if (step == Step::back && webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
  if (step == Step::forward && webkit_web_view_can_go_forward(view))
    webkit_web_view_go_forward(view);
}

void release(gpointer owner, GClosure*) {
  delete static_cast<Owner*>(owner);
}

}  // namespace

void follow_history_keys(GtkShellApp& app, GtkShellWindow& window) {
  // Before the window's accelerators and the page: these keys mean the same everywhere in it,
  // in a text field of the page too, and whether or not there is history to move through.
  g_signal_connect_data(window.gtk_window(), "key-press-event",
                        G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer owner) -> gboolean {
                          const auto step = step_for_key(event);
                          if (!step) return FALSE;
                          take(*static_cast<Owner*>(owner), *step);
                          return TRUE;
                        }),
                        new Owner{&app, window.label()}, release, GConnectFlags(0));
  if (WebKitWebView* view = window.web_view())
    g_signal_connect_data(
        view, "button-press-event",
        G_CALLBACK(+[](GtkWidget*, GdkEventButton* event, gpointer owner) -> gboolean {
          const auto step = step_for_button(event);
          if (!step) return FALSE;
          take(*static_cast<Owner*>(owner), *step);
          return TRUE;
        }),
        new Owner{&app, window.label()}, release, GConnectFlags(0));
}

}  // namespace orvane::shell::gtk
