#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "shell/app.h"

namespace orvane {

// Destinations handed to downloads that have not finished yet. The file of a download appears
// on disk only some time after its destination is chosen, so a second download of the same
// name started in between would otherwise be given the same path.
struct DownloadReservations {
  std::mutex mutex;
  std::set<std::filesystem::path> paths;
};

// The first of "name", "stem (1).ext", "stem (2).ext", ... in the folder that is not taken. The
// extension starts at the last dot of the name.
std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& file_name,
    const std::function<bool(const std::filesystem::path&)>& taken);

// The download hook: places every download in the Downloads folder; always lets it proceed.
bool handle_download(shell::App& app, shell::DownloadEvent& event);

}  // namespace orvane
