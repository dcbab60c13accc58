#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// Paths meet text (messages, page calls, JSON) in UTF-8. The narrow form of a path is UTF-8
// on Linux but the ANSI code page on Windows, which cannot hold every name, so conversions go
// through the UTF-8 form, which is the same bytes on Linux.
inline std::string path_to_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The user's home folder: $HOME on Linux, the profile folder on Windows. Nothing when the
// system does not name one.
std::optional<std::filesystem::path> home_folder();

// The arguments the program was started with, after its own name, in UTF-8. On Windows they come
// from the wide command line: the narrow one is in the ANSI code page, which loses what it
// cannot hold.
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace orvane::platform
