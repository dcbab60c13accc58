#pragma once

// Files that other sites push. A frame of another site, or a page on the sign-in path, can start
// a download by itself (a link with `download` clicked by script, a move to an attachment);
// without the user's click such a file is not saved. The service's own downloads are its
// business and go ahead as ever.

#include <chrono>
#include <string>

#include "shell/app.h"

namespace orvane {

enum class DownloadVerdict { keep, refuse };

// How long a click or key press in the window lets a download that another site starts be kept.
inline constexpr std::chrono::seconds DOWNLOAD_CLICK{5};

// The site a download comes from when it is not the service's own, by the document that started
// it (its Referer; without one, the download's address, or the origin of a blob), and by the page
// the window showed: "" for the service's own download, else that site's host, or "another site"
// when there is none to name.
std::string download_site(const shell::DownloadEvent& event);

// Whether a download about to start is kept: always the service's own; another site's only with
// the user's click or key press at most DOWNLOAD_CLICK before `now`.
DownloadVerdict decide_download(const shell::DownloadEvent& event,
                                std::chrono::steady_clock::time_point now);

// For the download hook: names the site of a download about to start in the event, and answers
// whether it may go on.
bool admit_download(shell::DownloadEvent& event);

}  // namespace orvane
