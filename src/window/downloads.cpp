#include "window/downloads.h"

#include <cstdint>
#include <system_error>

#include "platform/paths.h"
#include "shell/encoding.h"
#include "shell/main_thread.h"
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

// A dot further from the end than this starts no extension that is worth keeping whole: such a
// "name" is shortened like any other text.
constexpr std::size_t MAX_EXTENSION = 32;

// The longest start of `text` of at most `bytes` bytes that ends between two characters.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// stem + counter + extension, the stem shortened as far as the whole must be.
std::string fitted_name(std::string_view stem, std::string_view counter,
                        std::string_view extension) {
  std::string joined;
  if (extension.size() > MAX_EXTENSION) {
    joined = std::string(stem) + std::string(extension);
    stem = joined;
    extension = {};
  }
  const std::size_t room = MAX_DOWNLOAD_NAME - counter.size() - extension.size();
  return std::string(utf8_prefix(stem, room)) + std::string(counter) + std::string(extension);
}

// The length of the UTF-8 sequence at the start of `text`, or 0 when it does not start with one.
std::size_t utf8_sequence(std::string_view text) {
  if (text.empty()) return 0;
  const std::size_t length = (static_cast<unsigned char>(text[0]) & 0x80) == 0      ? 1
                             : (static_cast<unsigned char>(text[0]) & 0xE0) == 0xC0 ? 2
                             : (static_cast<unsigned char>(text[0]) & 0xF0) == 0xE0 ? 3
                             : (static_cast<unsigned char>(text[0]) & 0xF8) == 0xF0 ? 4
                                                                                    : 0;
  if (length == 0 || length > text.size()) return 0;
  return shell::is_valid_utf8(text.substr(0, length)) ? length : 0;
}

}  // namespace

std::string safe_download_name(std::string_view proposed) {
  std::size_t start = proposed.find_last_of('/');
#ifdef _WIN32
  const std::size_t backslash = proposed.find_last_of('\\');
  if (backslash != std::string_view::npos && (start == std::string_view::npos || backslash > start))
    start = backslash;
#endif
  const std::string_view last =
      start == std::string_view::npos ? proposed : proposed.substr(start + 1);
  std::string name;
  for (std::size_t i = 0; i < last.size();) {
    const std::size_t length = last[i] == '\0' ? 0 : utf8_sequence(last.substr(i));
    if (length == 0) {
      name += '_';
      ++i;
    } else {
      name.append(last.substr(i, length));
      i += length;
    }
  }
  if (name.empty() || name == "." || name == "..") return "download";
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return fitted_name(name, "", "");
  return fitted_name(std::string_view(name).substr(0, dot), "", std::string_view(name).substr(dot));
}

std::filesystem::path unique_download_path(
    const std::filesystem::path& folder, const std::string& file_name,
    const std::function<bool(const std::filesystem::path&)>& taken) {
  const auto dot = file_name.rfind('.');
  const std::string stem = dot == std::string::npos ? file_name : file_name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : file_name.substr(dot);
  std::filesystem::path candidate =
      folder / platform::path_from_utf8(fitted_name(stem, "", extension));
  for (std::uint64_t n = 1; taken(candidate); ++n)
    candidate = folder / platform::path_from_utf8(
                             fitted_name(stem, " (" + std::to_string(n) + ")", extension));
  return candidate;
}

bool handle_download(shell::App& app, shell::DownloadEvent& event) {
  shell::assert_main_thread();
  auto* reservations = app.state<DownloadReservations>();
  if (event.kind == shell::DownloadEvent::Kind::finished) {
    if (reservations) reservations->paths.erase(event.destination);
    return true;
  }

  const auto folder = app.user_folder(shell::UserFolder::downloads);
  if (!folder) return true;
  const std::string name = safe_download_name(event.destination);

  std::filesystem::path chosen;
  if (reservations) {
    chosen = unique_download_path(*folder, name, [&](const std::filesystem::path& candidate) {
      return reservations->paths.count(candidate) > 0 || entry_exists(candidate);
    });
    reservations->paths.insert(chosen);
  } else {
    chosen = unique_download_path(*folder, name, entry_exists);
  }
  event.destination = platform::path_to_utf8(chosen);
  return true;
}

}  // namespace orvane
