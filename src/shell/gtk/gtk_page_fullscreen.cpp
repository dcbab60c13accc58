#include "shell/gtk/gtk_shell.h"

namespace orvane::shell::gtk {

// A page may show itself full screen (a video, a slide show) and the engine then makes the
// window full screen. That is the page's state, not the user's: the window-state facility must
// not remember it, or the next run would open stuck in full screen with no page there to leave
// it. The engine itself leaves on Esc and puts the window back; a window the user already had
// full screen stays so when the page is done.
gboolean GtkShellWindow::on_page_enters_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!self->page_fullscreen_)
    self->fullscreen_before_page_ = (self->gdk_state() & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  self->page_fullscreen_ = true;
  self->page_fullscreen_changed_at_ = g_get_monotonic_time();
  return FALSE;
}

gboolean GtkShellWindow::on_page_leaves_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->page_fullscreen_ = false;
  self->page_fullscreen_changed_at_ = g_get_monotonic_time();
  return self->fullscreen_before_page_ ? TRUE : FALSE;
}

// The engine goes on entering or leaving a page's full screen for a moment after it says so, and
// a web view unmapped or destroyed in that moment takes the whole program down with it (seen
// with Alt+F4 right after a page went full screen, or right after Esc). The close waits that
// moment out; the window stays as it is meanwhile.
bool GtkShellWindow::close_waits_for_page_fullscreen() {
  constexpr gint64 settle_us = G_USEC_PER_SEC;
  if (waiting_close_) return true;
  if (page_fullscreen_changed_at_ == 0) return false;
  const gint64 left = page_fullscreen_changed_at_ + settle_us - g_get_monotonic_time();
  if (left <= 0) return false;
  waiting_close_ = g_timeout_add(
      static_cast<guint>(left / 1000 + 1),
      [](gpointer data) {
        auto* self = static_cast<GtkShellWindow*>(data);
        self->waiting_close_ = 0;
        if (self->window_) gtk_window_close(self->window_);
        return G_SOURCE_REMOVE;
      },
      this);
  return true;
}

// The engine leaves a page's full screen on Esc only as long as its own idea of the full-screen
// state agrees with the window's; after the first time it may not, and the user is left with a
// full-screen window and no way out. Esc is the user's, before the page sees it.
gboolean GtkShellWindow::on_key_press_in_page_fullscreen(GtkWidget*, GdkEventKey* event,
                                                         gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!self->page_fullscreen_ || event->keyval != GDK_KEY_Escape) return FALSE;
  (void)self->evaluate_script("document.exitFullscreen()");
  return TRUE;
}

}  // namespace orvane::shell::gtk
