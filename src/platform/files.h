#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvane::platform {

// The whole content of a regular file of at most max_bytes; nothing when it is missing, is
// anything but a regular file (a folder, a FIFO, a device), is larger, or a read fails. Never
// blocks on what it finds at the path.
std::optional<std::string> read_file(const std::filesystem::path& file, std::size_t max_bytes);

// Replaces the file with the text as a whole. The text goes to a fresh file beside it, created
// only by this call and readable only by the user, that is flushed to the disk and then moved
// over the old one, so the file holds either the old or the new text whenever the process dies
// or the write fails; a failed replacement removes what it wrote. The folder must exist. The
// error names the step that failed, the file and the system's reason.
Result<void> replace_file(const std::filesystem::path& file, std::string_view text);

}  // namespace orvane::platform
