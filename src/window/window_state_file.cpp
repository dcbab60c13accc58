#include "window/window_state_file.h"

#include "platform/files.h"

namespace orvane {

namespace fs = std::filesystem;

std::optional<fs::path> window_state_folder(const shell::App& app) {
  auto roaming = app.user_folder(shell::UserFolder::roaming_data);
  if (!roaming) return std::nullopt;
  return *roaming / app.config().identifier;
}

WindowRecords load_window_records(const fs::path& file) {
  // Plain reads: a stream would throw on a read error (the name may even be a folder), and
  // nothing may escape the start-up hook.
  auto text = platform::read_file(file, MAX_WINDOW_STATE_FILE_BYTES);
  if (!text) return {};
  return parse_window_records(*text).value_or(WindowRecords{});
}

shell::Result<void> save_window_records(const fs::path& file, const WindowRecords& records) {
  return platform::replace_file(file, format_window_records(records));
}

}  // namespace orvane
