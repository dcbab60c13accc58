#pragma once

#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

class GtkShellApp;

// Follows a download that a window's page started (gtk_downloads.cpp): the window's download
// hook chooses where it goes, and hears how it ended.
void follow_download(GtkShellApp& app, WebKitDownload* download);

}  // namespace orvane::shell::gtk
