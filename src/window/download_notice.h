#pragma once

#include <optional>

#include "shell/app.h"

namespace orvane {

// What the desktop is told when a download has ended: the name of the file saved, with buttons
// that open it or show it in its folder; or that it failed. Nothing before it has ended.
std::optional<shell::Notification> download_notification(const shell::DownloadEvent& event);

// Tells the desktop, when the event ends a download.
void announce_download(shell::App& app, const shell::DownloadEvent& event);

}  // namespace orvane
