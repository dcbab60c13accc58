#include "window/downloads.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>

#include "platform/paths.h"
#include "shell/encoding.h"
#include "shell/url.h"

namespace orvane {
namespace {

// Any entry counts, a dangling symbolic link included: the web view refuses to save over an
// existing entry, fails the download and removes what was there. A path that cannot be
// examined counts as free, so the search always ends.
bool entry_exists(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  return status.type() != std::filesystem::file_type::none &&
         status.type() != std::filesystem::file_type::not_found;
}

// The name the download is saved under, from the destination the web view proposed; nullopt
// when it offers nothing usable as a name.
std::optional<std::string> file_name_of(const std::string& destination) {
  std::string name;
  try {
    name = platform::path_to_utf8(platform::path_from_utf8(destination).filename());
  } catch (const std::exception&) {
    return std::nullopt;  // Windows cannot make a path of text that is not UTF-8
  }
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  if (name.find('\0') != std::string::npos || !shell::is_valid_utf8(name)) return std::nullopt;
  return name;
}

}  // namespace

std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& file_name,
    const std::function<bool(const std::filesystem::path&)>& taken) {
  const auto dot = file_name.rfind('.');
  const std::string stem = dot == std::string::npos ? file_name : file_name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : file_name.substr(dot);
  std::filesystem::path candidate = folder / platform::path_from_utf8(file_name);
  for (std::uint64_t n = 1; taken(candidate); ++n)
    candidate =
        folder / platform::path_from_utf8(stem + " (" + std::to_string(n) + ")" + extension);
  return candidate;
}

bool handle_download(shell::App& app, shell::DownloadEvent& event) {
  auto* reservations = app.state<DownloadReservations>();
  if (event.kind == shell::DownloadEvent::Kind::finished) {
    if (reservations) {
      std::lock_guard lock(reservations->mutex);
      reservations->paths.erase(event.destination);
    }
    return true;
  }

  const auto folder = app.user_folder(shell::UserFolder::downloads);
  if (!folder) return true;
  const auto name = file_name_of(event.destination);
  if (!name) return true;

  std::filesystem::path chosen;
  if (reservations) {
    std::lock_guard lock(reservations->mutex);
    chosen = unique_download_path(*folder, *name, [&](const std::filesystem::path& candidate) {
      return reservations->paths.count(candidate) > 0 || entry_exists(candidate);
    });
    reservations->paths.insert(chosen);
  } else {
    chosen = unique_download_path(*folder, *name, entry_exists);
  }
  event.destination = platform::path_to_utf8(chosen);
  return true;
}

}  // namespace orvane
