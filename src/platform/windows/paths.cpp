#include "platform/paths.h"

#include <shlobj.h>
#include <windows.h>

namespace orvane::platform {

std::optional<std::filesystem::path> home_folder() {
  wchar_t* folder = nullptr;
  std::optional<std::filesystem::path> result;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &folder)))
    result = std::filesystem::path(folder);
  ::CoTaskMemFree(folder);
  return result;
}

}  // namespace orvane::platform
