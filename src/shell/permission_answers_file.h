#pragma once

#include <cstddef>
#include <filesystem>

#include "common/result.h"
#include "shell/site_permissions.h"

namespace orvane::shell {

// The user's Allow / Don't Allow answers, kept in the program's state folder from one run to the
// next, in the same file and form on every system.
inline constexpr const char* PERMISSION_ANSWERS_FILE = ".permissions.json";
// A small file of a few words; anything larger is not ours.
inline constexpr std::size_t PERMISSION_ANSWERS_MAX_BYTES = 64 * 1024;

struct StoredPermissionAnswers {
  std::filesystem::path file;
  PermissionAnswers answers;
  // The file holds something other than answers: it is kept beside the new one, not replaced.
  bool unreadable = false;
};

// The answers in `file`. A file that can be read only in part gives what it can; one that cannot
// be read at all (broken, too large, not a file, not readable) gives none, so every question is
// asked again, and is marked unreadable. A missing file is no answers yet.
StoredPermissionAnswers read_permission_answers(const std::filesystem::path& file);

// Writes the answers over the file at once, as a whole. An unreadable file is first set aside as
// FILE.unreadable, so that what it held is never lost. The folder must exist.
Result<void> write_permission_answers(StoredPermissionAnswers& stored);

}  // namespace orvane::shell
