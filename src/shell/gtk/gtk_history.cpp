// Moving through the window's history as in every GNOME program that shows web pages: Alt+Left
// and Alt+Right, the Back and Forward keys of keyboards that have them, and the mouse's back and
// forward buttons. There is no toolbar; the keys need no menu item.

#include "shell/gtk/gtk_history.h"

#include <optional>

namespace orvane::shell::gtk {
namespace {

enum class Step { back, forward };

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

void take(WebKitWebView* view, Step step) {
  if (step == Step::back && webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
  if (step == Step::forward && webkit_web_view_can_go_forward(view))
    webkit_web_view_go_forward(view);
}

}  // namespace

bool follow_history_key(WebKitWebView* view, const GdkEventKey* event) {
  const auto step = step_for_key(event);
  if (!step) return false;
  take(view, *step);
  return true;
}

bool follow_history_button(WebKitWebView* view, const GdkEventButton* event) {
  const auto step = step_for_button(event);
  if (!step) return false;
  take(view, *step);
  return true;
}

}  // namespace orvane::shell::gtk
