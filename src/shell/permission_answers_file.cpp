/*
 * Loads the saved permission answers into a struct that also remembers their file and whether it
 * was unusable, and writes that struct back. The flag set by reading decides whether writing first
 * moves the old file aside.
 */
#include "shell/permission_answers_file.h"

#include <system_error>
#include <utility>

#include "platform/files.h"

namespace orvane::shell {

StoredPermissionAnswers read_permission_answers(const std::filesystem::path& file) {
  StoredPermissionAnswers stored;
  stored.file = file;
  if (auto text = platform::read_file(file, PERMISSION_ANSWERS_MAX_BYTES)) {
    auto read = permission_answers_from_text(*text);
    stored.unreadable = !read;
    stored.answers = std::move(read).value_or(PermissionAnswers{});
    return stored;
  }
  // There, but too large, not a file, or not readable: not ours to replace either.
  std::error_code unknown;
  // symlink_status does not follow links, so a dangling link counts as present.
  const auto type = std::filesystem::symlink_status(file, unknown).type();
  stored.unreadable =
      type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
  return stored;
}

Result<void> write_permission_answers(StoredPermissionAnswers& stored) {
  if (stored.file.empty()) return Error{"no folder for the permission answers"};
  // The flag is cleared as it is read, so a second write does not move the freshly written answers
  // over the file set aside.
  if (std::exchange(stored.unreadable, false)) {
    std::filesystem::path kept = stored.file;
    kept += ".unreadable";
    std::error_code ignored;
    std::filesystem::rename(stored.file, kept, ignored);
  }
  return platform::replace_file(stored.file, permission_answers_text(stored.answers));
}

}  // namespace orvane::shell
