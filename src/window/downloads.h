#pragma once

#include "shell/app.h"

namespace orvane {

// The download hook: places every download in the Downloads folder; always lets it proceed.
bool handle_download(shell::App& app, shell::DownloadEvent& event);

}  // namespace orvane
