/*
 * Asks the Windows shell for the profile folder and splits the process's own UTF-16 command line
 * into UTF-8 arguments.
 */
#include "platform/paths.h"

// windows.h first: the shell's headers build on its types.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include "platform/windows/text.h"

namespace orvane::platform {

std::optional<std::filesystem::path> home_folder() {
  wchar_t* folder = nullptr;
  std::optional<std::filesystem::path> result;
  // The buffer has to be freed even when the call fails; freeing null does nothing.
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &folder)))
    result = std::filesystem::path(folder);
  ::CoTaskMemFree(folder);
  return result;
}

// The narrow argv is ignored, as characters outside its code page are lost there.
std::vector<std::string> command_line_arguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8_from_utf16(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace orvane::platform
