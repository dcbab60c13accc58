/*
 * Takes the home folder from the environment and copies the arguments, without the program name,
 * into strings of their own.
 */
#include "platform/paths.h"

#include <cstdlib>

namespace orvane::platform {

std::optional<std::filesystem::path> home_folder() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, so the path returned is never empty.
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(home);
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace orvane::platform
