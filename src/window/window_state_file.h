#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/app.h"
#include "window/window_state_record.h"

namespace orvane {

inline constexpr std::string_view WINDOW_STATE_FILE_NAME = ".window-state.json";
// Far more than a table of window records ever takes; a larger file is not one of ours.
inline constexpr std::size_t MAX_WINDOW_STATE_FILE_BYTES = 1024 * 1024;

// The folder of the file: the user's roaming data folder joined with the application
// identifier. Nothing when the shell cannot name the roaming folder.
std::optional<std::filesystem::path> window_state_folder(const shell::App& app);

// The records in the file; empty when the file is missing, unreadable or malformed, or when
// the path holds anything but a regular file of at most MAX_WINDOW_STATE_FILE_BYTES. Never
// blocks. The file itself is never touched here.
WindowRecords load_window_records(const std::filesystem::path& file);

// Replaces the file with the records as a whole. The new text goes to a fresh file beside it
// that is synced and then renamed over the old one, so the file holds either the old or the
// new table whenever the process dies or the write fails; a failed save removes what it wrote.
// The folder must exist.
shell::Result<void> save_window_records(const std::filesystem::path& file,
                                        const WindowRecords& records);

}  // namespace orvane
