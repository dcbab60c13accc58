#include "shell/gtk/gtk_shell.h"

namespace orvane::shell::gtk {

// A page may show itself full screen (a video, a slide show) and the engine then makes the
// window full screen. That is the page's state, not the user's: the window-state facility must
// not remember it, or the next run would open stuck in full screen with no page there to leave
// it. The engine itself leaves on Esc and puts the window back; a window the user already had
// full screen stays so when the page is done.
gboolean GtkShellWindow::on_page_enters_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!self->window_) return FALSE;
  if (!self->page_fullscreen_)
    self->fullscreen_before_page_ = (self->gdk_state() & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  self->page_fullscreen_ = true;
  return FALSE;
}

gboolean GtkShellWindow::on_page_leaves_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->page_fullscreen_ = false;
  return self->fullscreen_before_page_ ? TRUE : FALSE;
}

}  // namespace orvane::shell::gtk
