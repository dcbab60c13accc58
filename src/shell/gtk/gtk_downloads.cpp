#include "shell/gtk/gtk_downloads.h"

#include <filesystem>
#include <optional>
#include <string>

#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_window.h"

namespace orvane::shell::gtk {

namespace {

struct DownloadState {
  GtkShellApp* app;
  std::string label;
  std::string destination;
  bool failed = false;
  // Who started it, as seen when it began.
  std::string referrer;
  std::string page;
  std::optional<UserActivation> activation;
  // What the hook made of it.
  std::string site;
  bool refused = false;
};

std::string request_url(WebKitDownload* download) {
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  return uri ? uri : "";
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* s = static_cast<DownloadState*>(data);
  auto* w = static_cast<GtkShellWindow*>(s->app->window(s->label));
  if (!w) {
    webkit_download_cancel(download);
    return TRUE;
  }
  DownloadEvent event;
  event.kind = DownloadEvent::Kind::requested;
  event.url = request_url(download);
  auto folder = s->app->user_folder(UserFolder::downloads);
  std::filesystem::path proposed =
      (folder ? *folder : std::filesystem::path(g_get_home_dir())) /
      std::filesystem::path(suggested ? suggested : "download").filename();
  event.destination = proposed.string();
  event.referrer = s->referrer;
  event.page = s->page;
  event.activation = s->activation;
  bool proceed = w->spec().on_download(*s->app, event);
  s->site = event.site;
  s->refused = !proceed;
  // Whatever the hook set aside for this download is given back when it ends, also when it ends
  // here: a name taken in the meantime must not stay reserved for the rest of the run.
  s->destination = event.destination;
  std::error_code ec;
  if (!proceed || event.destination.empty() || std::filesystem::exists(event.destination, ec)) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_destination(download, event.destination.c_str());
  return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
  static_cast<DownloadState*>(data)->failed = true;
}

// The engine reports "finished" after "failed" too, so this is the one place a download ends.
void on_finished(WebKitDownload* download, gpointer data) {
  auto* s = static_cast<DownloadState*>(data);
  auto* w = static_cast<GtkShellWindow*>(s->app->window(s->label));
  if (!w) return;
  DownloadEvent event;
  event.kind = DownloadEvent::Kind::finished;
  event.url = request_url(download);
  event.destination = s->destination;
  event.succeeded = !s->failed;
  event.site = s->site;
  event.refused = s->refused;
  w->spec().on_download(*s->app, event);
}

}  // namespace

void follow_download(GtkShellApp& app, WebKitDownload* download) {
  GtkShellWindow* owner = app.window_for_view(webkit_download_get_web_view(download));
  if (!owner || !owner->spec().on_download) return;
  // The state lives exactly as long as the download object that the signals come from.
  auto* state = new DownloadState{&app, owner->label(), {}, false, {}, {}, {}, {}, false};
  SoupMessageHeaders* headers =
      webkit_uri_request_get_http_headers(webkit_download_get_request(download));
  const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  state->referrer = referrer ? referrer : "";
  state->page = owner->view().current_url();
  state->activation = owner->view().latest_activation();
  g_object_set_data_full(G_OBJECT(download), "orvane-download", state,
                         [](gpointer p) { delete static_cast<DownloadState*>(p); });
  // An existing file at the destination makes the download fail and the engine then deletes
  // that file; the destination chosen must therefore be free, and is never overwritten.
  webkit_download_set_allow_overwrite(download, FALSE);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
}

}  // namespace orvane::shell::gtk
