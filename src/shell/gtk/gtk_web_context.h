#pragma once

#include <webkit2/webkit2.h>

#include <optional>

#include "shell/app.h"
#include "shell/bad_days.h"
#include "shell/gtk/gtk_profile.h"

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

  // Made the first time it is asked for. A profile folder that cannot be used gives a profile in
  // memory, which profile_notice() then explains.
  Result<WebKitWebContext*> get();
  std::optional<WindowNotice> profile_notice() const;
  // What the first page does not need waits until a page has loaded, or until the user's first
  // click or key in a page; only the first call of each does anything.
  void page_loaded();
  void user_input();

 private:
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  // The request of a page of the program's own scheme (not a signal: the scheme's callback).
  static void serve_local_request(WebKitURISchemeRequest* request, gpointer self);
  void configure_web_process();

  GtkShellApp& app_;
  const AppContext& context_;
  WebKitWebContext* web_context_ = nullptr;
  bool spelling_chosen_ = false;
  std::optional<ProfileTrouble> profile_trouble_;
};

}  // namespace orvane::shell::gtk
