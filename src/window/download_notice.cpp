#include "window/download_notice.h"

#include <filesystem>
#include <string>

namespace orvane {

std::optional<shell::Notification> download_notification(const shell::DownloadEvent& event) {
  if (event.kind != shell::DownloadEvent::Kind::finished) return std::nullopt;
  using Button = shell::Notification::Button;
  const std::string name = std::filesystem::path(event.destination).filename().string();
  shell::Notification notice;
  // One notice a file: saving it again under the same name, after the first was deleted, brings
  // the notice up to date instead of stacking a second one.
  notice.id = "download:" + (event.destination.empty() ? event.url : event.destination);
  if (event.succeeded && !name.empty()) {
    notice.title = "Download finished";
    // A file from another site says so: the notice is the program's, the file is not.
    notice.body = event.site.empty() ? name : name + ", from " + event.site;
    notice.buttons = {{"Open", Button::Action::open_file, event.destination},
                      {"Show in Folder", Button::Action::reveal_file, event.destination}};
  } else {
    notice.title = "Download failed";
    // A download can fail before it has a name of its own, when the web view refuses it.
    notice.body =
        name.empty() ? "A file could not be downloaded." : name + " could not be downloaded.";
  }
  return notice;
}

void announce_download(shell::App& app, const shell::DownloadEvent& event) {
  // A file another site pushed without a click was never begun; there is nothing to tell.
  if (event.refused) return;
  if (auto notice = download_notification(event)) app.send_notification(*notice);
}

}  // namespace orvane
