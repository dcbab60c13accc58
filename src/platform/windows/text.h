#pragma once

// UTF-8 and the UTF-16 of the Windows API.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// Nothing when the text is not valid UTF-8.
inline std::optional<std::wstring> utf16_from_utf8(std::string_view text) {
  if (text.empty()) return std::wstring();
  if (text.size() > 0x7fffffff) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

// For text that the program hands to the Windows API as it is: text that is not valid UTF-8
// becomes empty rather than half converted.
inline std::wstring utf16_or_empty(std::string_view text) {
  return utf16_from_utf8(text).value_or(L"");
}

// Unpaired surrogates become U+FFFD.
inline std::string utf8_from_utf16(std::wstring_view text) {
  if (text.empty() || text.size() > 0x7fffffff) return {};
  const int size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace orvane::platform
