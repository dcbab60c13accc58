#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace orvane {

// Destinations handed to downloads that have not finished yet. The file of a download appears
// on disk only some time after its destination is chosen, so a second download of the same
// name started in between would otherwise be given the same path.
struct DownloadReservations {
  std::set<std::filesystem::path> paths;
};

// The longest name a download is given, in bytes of UTF-8. File systems take 255 bytes on Linux
// (and 255 UTF-16 units on Windows, never fewer than as many bytes), but the web view first writes
// beside the destination under a longer name (the name and ".wkdownload" here, ".crdownload"
// with the other engine), which must fit too.
inline constexpr std::size_t MAX_DOWNLOAD_NAME = 255 - 16;

// The name a download is saved under, from the last component of the destination the web view
// proposed. Nothing a server sends loses the file: bytes that are not UTF-8 (and NUL) become "_",
// a name too long is shortened before its extension, and where nothing usable is left ("", ".",
// "..") the name is "download".
std::string safe_download_name(std::string_view proposed);

// The first of "name", "stem (1).ext", "stem (2).ext", ... in the folder that is not taken. The
// extension starts at the last dot of the name; the stem is shortened where a counter would make
// the name longer than MAX_DOWNLOAD_NAME.
std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& file_name,
    const std::function<bool(const std::filesystem::path&)>& taken);

// The download hook: places every download in the Downloads folder; always lets it proceed.
bool handle_download(shell::App& app, shell::DownloadEvent& event);

}  // namespace orvane
