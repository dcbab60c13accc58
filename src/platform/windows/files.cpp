#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "platform/paths.h"
#include "platform/random.h"
#include "platform/windows/text.h"

namespace orvane::platform {

namespace {

namespace fs = std::filesystem;

std::string system_message(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? utf8_from_utf16(std::wstring_view(buffer, length)) : "";
  ::LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text.empty() ? "system error " + std::to_string(error) : text;
}

Error system_error(std::string_view what, const fs::path& path, DWORD error) {
  return make_error(std::string(what) + " " + path_to_utf8(path) + ": " + system_message(error));
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool close() {
    if (!valid()) return true;
    const bool closed = ::CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

bool write_all(HANDLE file, std::string_view text) {
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, text.data(), chunk, &written, nullptr)) return false;
    if (written == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

// A name beside the file that no one is likely to have taken; CREATE_NEW makes sure.
fs::path temporary_name(const fs::path& file) {
  std::array<unsigned char, 8> random{};
  if (!fill_random(random)) return {};
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring suffix = L".";
  for (unsigned char b : random) {
    suffix += kDigits[b >> 4];
    suffix += kDigits[b & 0x0f];
  }
  return file.parent_path() / (file.filename().native() + suffix + L".tmp");
}

}  // namespace

std::optional<std::string> read_file(const fs::path& file, std::size_t max_bytes) {
  // Others may go on reading, writing or replacing the file meanwhile, as on Linux. A folder
  // does not open without backup semantics, so it reads as nothing.
  Handle handle(::CreateFileW(file.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle.valid()) return std::nullopt;
  // A pipe or a device would keep the caller reading; only a file on a disk of sane size is read.
  LARGE_INTEGER size{};
  if (::GetFileType(handle.get()) != FILE_TYPE_DISK || !::GetFileSizeEx(handle.get(), &size) ||
      size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > max_bytes)
    return std::nullopt;
  std::string text;
  char buffer[16384];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr)) return std::nullopt;
    if (got == 0) return text;
    if (text.size() + got > max_bytes) return std::nullopt;
    text.append(buffer, got);
  }
}

Result<void> replace_file(const fs::path& file, std::string_view text) {
  // CREATE_NEW fails on a name that exists, so the temporary file is always one this call
  // made; it takes the folder's permissions, which in the user's profile are the user's own.
  fs::path temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 8 && error == ERROR_FILE_EXISTS; ++attempt) {
    temporary = temporary_name(file);
    if (temporary.empty()) {
      error = ERROR_GEN_FAILURE;
      break;
    }
    created = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    error = created == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  }
  if (created == INVALID_HANDLE_VALUE)
    return system_error("Couldn't create a temporary file beside", file, error);
  Handle handle(created);

  auto abandon = [&](std::string_view what) {
    const DWORD reason = ::GetLastError();
    handle.close();
    ::DeleteFileW(temporary.c_str());
    return system_error(what, file, reason);
  };
  if (!write_all(handle.get(), text)) return abandon("Couldn't write the new content of");
  if (!::FlushFileBuffers(handle.get())) return abandon("Couldn't sync the new content of");
  if (!handle.close()) return abandon("Couldn't write the new content of");
  // Write-through returns only once the move is on the disk, as the folder sync does on Linux.
  if (!::MoveFileExW(temporary.c_str(), file.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return abandon("Couldn't replace");
  return {};
}

}  // namespace orvane::platform
