// A user who closes the window out of habit must not lose what they typed, and must always be
// able to close the program. So a close first runs the page's beforeunload through the engine:
// the engine answers with its "close" signal when the page lets go, or with its beforeunload
// question when the page wants to stay, which the user answers in a native box. A page whose
// process does not answer at all (it hangs, or it was stopped) is closed after a grace time.
//
// Whether a page guards unsaved work is known only by asking it: a beforeunload handler that
// exists says nothing, since most pages keep one and decide inside it. So logout is held back
// from the moment the page has said so (its question, for a close or a navigation) until its
// document is replaced or the window goes; and when the session is about to end, the page is
// asked then, with logout held back meanwhile.

#include "shell/gtk/gtk_close_guard.h"

#include <string>
#include <utility>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/gtk_window.h"
#include "shell/leave_question.h"

namespace orvane::shell::gtk {

namespace {

constexpr guint GRACE_SECONDS = static_cast<guint>(CLOSE_GRACE.count());

}  // namespace

CloseGuard::CloseGuard(GtkShellApp& app, GtkShellWindow& window) : app_(app), window_(window) {}

CloseGuard::~CloseGuard() {
  *self_ = nullptr;
  window_gone();
}

bool CloseGuard::may_close() {
  if (closing_ == Closing::agreed || !window_.web_view()) return true;
  // Closing the sign-in popup is the way back to the service: another site's page there has no
  // say in it.
  if (!window_.spec().opener.empty()) {
    const char* uri = webkit_web_view_get_uri(window_.web_view());
    if (leave_question(uri ? uri : "", app_.service_host(), true).ask == LeaveAsk::leave_at_once)
      return true;
  }
  if (closing_ == Closing::no) ask_page();
  return closing_ == Closing::agreed;
}

void CloseGuard::ask_page() {
  closing_ = Closing::asking;
  engine_gave_up_ = false;
  ++probes_pending_;
  grace_ = g_timeout_add_seconds(GRACE_SECONDS, on_grace_over, this);
  auto* self = new std::weak_ptr<CloseGuard*>(self_);
  webkit_web_view_evaluate_javascript(
      window_.web_view(), "0", -1, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<std::weak_ptr<CloseGuard*>*>(data);
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
        if (value) g_object_unref(value);
        if (auto guard = self->lock(); guard && *guard) (*guard)->probe_answered();
        delete self;
      },
      self);
  // Without a running web process the engine answers at once, from inside this call.
  webkit_web_view_try_close(window_.web_view());
}

void CloseGuard::probe_answered() {
  if (probes_pending_ > 0) --probes_pending_;
  if (probes_pending_ > 0) return;
  // The process is alive after all: this time the page itself answers.
  if (closing_ == Closing::asking && std::exchange(engine_gave_up_, false))
    if (WebKitWebView* view = window_.web_view()) webkit_web_view_try_close(view);
}

void CloseGuard::stop_waiting() {
  if (grace_) g_source_remove(std::exchange(grace_, 0u));
}

gboolean CloseGuard::on_grace_over(gpointer data) {
  auto* self = static_cast<CloseGuard*>(data);
  self->grace_ = 0;
  if (self->closing_ != Closing::asking) return G_SOURCE_REMOVE;
  // The process is ended first: a stopped process would otherwise stay behind, stopped, after
  // the program has gone.
  if (WebKitWebView* view = self->window_.web_view()) webkit_web_view_terminate_web_process(view);
  self->probes_pending_ = 0;
  self->page_agrees();
  return G_SOURCE_REMOVE;
}

void CloseGuard::page_agrees() {
  // The page may call window.close() on its own; only a close that the window asked for closes it.
  if (closing_ != Closing::asking) return;
  if (probes_pending_ > 0) {
    engine_gave_up_ = true;
    return;
  }
  stop_waiting();
  closing_ = Closing::agreed;
  if (GtkWindow* window = window_.gtk_window()) gtk_window_close(window);
}

gboolean CloseGuard::page_asks(WebKitScriptDialog* dialog, const std::string& site) {
  // The page has answered; the user now takes the time they need.
  stop_waiting();
  guard_session(true);
  webkit_script_dialog_ref(dialog);
  std::weak_ptr<CloseGuard*> self = self_;
  show_leave_question(window_.gtk_window(), app_.config().package.name, site,
                      [self, dialog](bool leave) {
                        auto guard = self.lock();
                        if (guard && *guard) (*guard)->answered(dialog, leave);
                        webkit_script_dialog_confirm_set_confirmed(dialog, leave);
                        webkit_script_dialog_close(dialog);
                        webkit_script_dialog_unref(dialog);
                      });
  return TRUE;
}

void CloseGuard::answered(WebKitScriptDialog*, bool leave) {
  if (closing_ != Closing::asking) return;
  // Leave: the engine goes on to close the window, which it is given the grace time for as
  // before. Stay: the window stays as it is, and a later close asks again.
  if (leave)
    grace_ = g_timeout_add_seconds(GRACE_SECONDS, on_grace_over, this);
  else
    closing_ = Closing::no;
}

void CloseGuard::page_replaced() {
  guard_session(false);
}

void CloseGuard::session_ends() {
  // The session manager waits for what is held back from inside this signal; the page's answer
  // either closes the window, which lets go, or keeps it with logout held back.
  guard_session(true);
  if (closing_ == Closing::no && window_.web_view()) ask_page();
}

void CloseGuard::window_gone() {
  stop_waiting();
  guard_session(false);
}

void CloseGuard::guard_session(bool guarded) {
  auto* application = GTK_APPLICATION(app_.application());
  if (guarded && !inhibit_cookie_ && window_.gtk_window()) {
    inhibit_cookie_ =
        gtk_application_inhibit(application, window_.gtk_window(), GTK_APPLICATION_INHIBIT_LOGOUT,
                                "A page has changes that are not saved");
  } else if (!guarded && inhibit_cookie_) {
    gtk_application_uninhibit(application, std::exchange(inhibit_cookie_, 0u));
  }
}

}  // namespace orvane::shell::gtk
