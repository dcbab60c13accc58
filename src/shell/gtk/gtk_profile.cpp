#include "shell/gtk/gtk_profile.h"

#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>
#include <vector>

#include "shell/bad_days.h"

namespace orvane::shell::gtk {

namespace {

// About what the engine's databases write first, so that a nearly full disk shows too. Not synced:
// a full file system refuses the write itself, and every start pays for this check.
constexpr std::size_t PROBE_BYTES = 64 * 1024;
// A quick check reads the whole file; a larger database (a site's indexed data) is only checked
// for SQLite's header, so that a long-used profile does not slow every start.
constexpr std::uintmax_t FULLY_CHECKED_BYTES = 4 * 1024 * 1024;
constexpr char SQLITE_HEADER[] = "SQLite format 3";

std::optional<ProfileTrouble> trouble(const std::filesystem::path& folder, int error) {
  return ProfileTrouble{folder.string(), g_strerror(error)};
}

bool is_database_name(std::string_view name) {
  for (std::string_view suffix : {".sqlite", ".sqlite3", ".db", ".localstorage"})
    if (name.size() > suffix.size() && name.ends_with(suffix)) return true;
  return false;
}

// Only a file that SQLite reads as a database and whose quick check answers "ok" is whole. A file
// that is busy (another process of the engine holds it) is left alone: it is in use, not damaged.
bool is_damaged(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  // An empty file is a database not yet written, which SQLite takes as it is.
  if (error || size == 0) return false;
  if (size > FULLY_CHECKED_BYTES) {
    char header[sizeof SQLITE_HEADER] = {};
    FILE* f = std::fopen(file.c_str(), "rbe");
    if (!f) return false;
    const std::size_t read = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    return read != sizeof header || std::memcmp(header, SQLITE_HEADER, sizeof header) != 0;
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
  }
  sqlite3_busy_timeout(db, 200);
  sqlite3_stmt* statement = nullptr;
  bool damaged = false;
  rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr);
  if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) {
    damaged = true;
  } else if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      const auto* answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      damaged = !answer || std::strcmp(answer, "ok") != 0;
    } else {
      damaged = rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return damaged;
}

void set_aside(const std::filesystem::path& file, int year, int month, int day) {
  std::error_code error;
  const std::filesystem::path folder = file.parent_path();
  const std::string name = file.filename().string();
  auto taken = [&](const std::string& candidate) {
    std::error_code e;
    return std::filesystem::exists(folder / candidate, e) || e;
  };
  const std::string aside = set_aside_name(name, year, month, day, taken);
  // The journal goes with its database: left behind, SQLite would replay it into the new one.
  for (std::string_view journal : {"", "-wal", "-shm", "-journal"}) {
    const std::filesystem::path from = folder / (name + std::string(journal));
    if (!std::filesystem::exists(from, error)) continue;
    std::filesystem::rename(from, folder / (aside + std::string(journal)), error);
  }
}

}  // namespace

std::optional<ProfileTrouble> check_profile_folder(const std::filesystem::path& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return trouble(folder, errno);
  const std::filesystem::path probe = folder / ".orvane-write-check";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return trouble(folder, errno);
  std::vector<char> zeros(PROBE_BYTES, 0);
  int failure = 0;
  for (std::size_t written = 0; written < zeros.size() && !failure;) {
    const ssize_t n = write(fd, zeros.data() + written, zeros.size() - written);
    if (n < 0 && errno != EINTR) failure = errno;
    if (n > 0) written += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0 && !failure) failure = errno;
  unlink(probe.c_str());
  if (failure) return trouble(folder, failure);
  return std::nullopt;
}

void set_aside_damaged_databases(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> damaged;
  const auto options = std::filesystem::directory_options::skip_permission_denied;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, options, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it.depth() > 8) it.disable_recursion_pending();
    std::error_code e;
    if (!it->is_regular_file(e) || !is_database_name(it->path().filename().string())) continue;
    if (is_damaged(it->path())) damaged.push_back(it->path());
  }
  if (damaged.empty()) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  for (const auto& file : damaged)
    set_aside(file, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace orvane::shell::gtk
