#pragma once

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

class GtkShellApp;

// Brings back a window's page that failed to load or whose web process ended (gtk_recovery.cpp).
// The web view's handlers pass it the signals it needs.
class PageRecovery {
 public:
  // Made for the web view, which owns it from then on: it lives as long as the view.
  static PageRecovery& attach(GtkShellApp& app, WebKitWebView* view);
  virtual ~PageRecovery() = default;

  // Whether a page now loads in place of the one that failed; the failure is then settled.
  virtual bool load_failed(const gchar* failing_uri, const GError* error) = 0;
  virtual void load_changed(WebKitLoadEvent event) = 0;
  virtual void web_process_terminated(WebKitWebProcessTerminationReason reason) = 0;
  // The answer to the page's own document: whether it is a bare failure of the service, which a
  // stand-in page then replaces (the response is to be ignored). `showable`: whether the engine
  // can show what it carries.
  virtual bool replaces_response(WebKitURIResponse* response, bool showable) = 0;
};

}  // namespace orvane::shell::gtk
