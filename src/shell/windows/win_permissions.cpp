// The answers the user gave the program's permission question, remembered in the same file and
// form as on the other system, so that the service's page is not asked again on every start.

#include <filesystem>
#include <system_error>

#include "shell/permission_answers_file.h"
#include "shell/windows/win_app.h"

namespace orvane::shell::windows {

const PermissionAnswers& WinShellApp::permission_answers() {
  if (!permission_answers_) {
    permission_answers_.emplace();
    if (auto folder = user_folder(UserFolder::roaming_data))
      // Beside the window's state, as on the other system.
      *permission_answers_ =
          read_permission_answers(*folder / context_.config.identifier / PERMISSION_ANSWERS_FILE);
  }
  return permission_answers_->answers;
}

namespace {

// A failed write keeps the answers for this run; the next run asks again, which is safe.
void save(StoredPermissionAnswers& stored) {
  if (stored.file.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(stored.file.parent_path(), ignored);
  (void)write_permission_answers(stored);
}

}  // namespace

void WinShellApp::remember_permission_answer(const std::vector<PermissionKind>& kinds, bool allow) {
  (void)permission_answers();
  for (PermissionKind kind : kinds) permission_answers_->answers[kind] = allow;
  save(*permission_answers_);
}

Result<void> WinShellApp::forget_site_permissions() {
  (void)permission_answers();
  permission_answers_->answers.clear();
  save(*permission_answers_);
  return {};
}

}  // namespace orvane::shell::windows
