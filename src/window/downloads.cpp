#include "window/downloads.h"

namespace orvane {

bool handle_download(shell::App&, shell::DownloadEvent&) {
  return true;
}

}  // namespace orvane
