#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvane::shell::gtk {

// Why the profile folder cannot hold the user's profile: the folder, as named to the user, and
// the system's words for what went wrong. Nothing when it can.
struct ProfileTrouble {
  std::string folder;
  std::string reason;
};

// Makes the folder if needed and writes a little to it, as the engine will: a read-only or full
// file system, or a file where the folder should be, shows here and not as a profile that
// silently forgets.
std::optional<ProfileTrouble> check_profile_folder(const std::filesystem::path& folder);

// Moves aside, dated, every database of the profile that SQLite's own quick check finds damaged
// (cookies, local storage, indexed databases), with its journal, so that the engine starts a
// fresh one instead of failing on it for ever. Nothing else in the folder is touched.
void set_aside_damaged_databases(const std::filesystem::path& folder);

}  // namespace orvane::shell::gtk
