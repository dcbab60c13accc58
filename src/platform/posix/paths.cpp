#include "platform/paths.h"

#include <cstdlib>

namespace orvane::platform {

std::optional<std::filesystem::path> home_folder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(home);
}

}  // namespace orvane::platform
