#pragma once

#include <webkit2/webkit2.h>

#include "shell/app.h"

namespace orvane::shell::gtk {

class GtkShellApp;

// The engine's web context that the web views of all windows share: the user's profile, the
// program's own pages under their scheme, the web process extension, downloads and spelling.
class GtkShellWebContext {
 public:
  // `context` is the application's, which outlives this object.
  GtkShellWebContext(GtkShellApp& app, const AppContext& context);
  ~GtkShellWebContext();

  GtkShellWebContext(const GtkShellWebContext&) = delete;
  GtkShellWebContext& operator=(const GtkShellWebContext&) = delete;

  // Made the first time it is asked for; it fails only when the profile folder cannot be made.
  Result<WebKitWebContext*> get();
  // A page takes the spell checker's languages when its web process makes it: this comes while
  // the first page's process starts, and only the first call does anything.
  void enable_spell_checking();

 private:
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  // The request of a page of the program's own scheme (not a signal: the scheme's callback).
  static void serve_local_request(WebKitURISchemeRequest* request, gpointer self);
  void configure_web_process();

  GtkShellApp& app_;
  const AppContext& context_;
  WebKitWebContext* web_context_ = nullptr;
};

}  // namespace orvane::shell::gtk
