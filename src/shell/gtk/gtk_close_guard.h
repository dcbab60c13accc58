#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

namespace orvane::shell::gtk {

class GtkShellApp;
class GtkShellWindow;

// What stands between a close and the work a page has not saved (gtk_close_guard.cpp). Every
// way of closing the window (the title bar, Alt+F4, Exit, the end of the session) asks the
// page first, through the engine's beforeunload; the page's answer closes the window or keeps
// it. While the page has said that it guards unsaved work, the session's logout waits.
class CloseGuard {
 public:
  CloseGuard(GtkShellApp& app, GtkShellWindow& window);
  ~CloseGuard();

  CloseGuard(const CloseGuard&) = delete;
  CloseGuard& operator=(const CloseGuard&) = delete;

  // From the window's delete event: whether the window may go now. If not, the page is being
  // asked, and the window is closed again once it agrees or fails to answer in time.
  bool may_close();
  // The engine's word that the page lets the window go.
  void page_agrees();
  // The engine's beforeunload question, for a close or for a navigation; whether it was taken.
  // `site` names the site whose page asks, empty when the page is the service's or the
  // program's own: only then does the question speak for the program.
  gboolean page_asks(WebKitScriptDialog* dialog, const std::string& site = {});
  // A new document in the window: what the old page guarded went with it.
  void page_replaced();
  // The session manager is about to end the session.
  void session_ends();
  // The window is being destroyed.
  void window_gone();

 private:
  enum class Closing { no, asking, agreed };

  void ask_page();
  void probe_answered();
  void stop_waiting();
  void guard_session(bool guarded);
  void answered(WebKitScriptDialog* dialog, bool leave);
  static gboolean on_grace_over(gpointer self);

  GtkShellApp& app_;
  GtkShellWindow& window_;
  Closing closing_ = Closing::no;
  guint grace_ = 0;
  // The engine closes a page whose process has not answered within a moment, as if the page had
  // agreed. A script run just before the question tells the page's real answer from that: the
  // process answers both in order, so a close that comes before the script's result is the
  // engine's, not the page's.
  unsigned probes_pending_ = 0;
  bool engine_gave_up_ = false;
  guint inhibit_cookie_ = 0;
  // Tells the answer of a question still open, once this object is gone, that nobody listens.
  std::shared_ptr<CloseGuard*> self_ = std::make_shared<CloseGuard*>(this);
};

}  // namespace orvane::shell::gtk
