#include "platform/idna.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/text.h"

namespace orvane::platform {

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  auto wide = utf16_from_utf8(domain);
  if (!wide || wide->empty() || wide->find(L'\0') != std::wstring::npos) return std::nullopt;
  // The four deviation characters are where the ways of mapping names part: the web view's
  // engine keeps them as letters of their own, while IDNA2003 and transitional processing,
  // which Windows' converter follows, map them away ("ß" to "ss", the zero-width joiners to
  // nothing). "faß.example" would then be "fass.example" here and "xn--fa-hia.example" in the
  // web view, two different hosts. Refused, they leave no name that the two map to different
  // hosts; a page that uses one is sent to no one.
  if (wide->find_first_of(L"\u00df\u03c2\u200c\u200d") != std::wstring::npos) return std::nullopt;
  const int size = static_cast<int>(wide->size());
  const int length = ::IdnToAscii(0, wide->data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring ascii(static_cast<std::size_t>(length), L'\0');
  if (::IdnToAscii(0, wide->data(), size, ascii.data(), length) != length) return std::nullopt;
  if (std::any_of(ascii.begin(), ascii.end(), [](wchar_t c) { return c == 0 || c >= 0x80; }))
    return std::nullopt;
  return std::string(ascii.begin(), ascii.end());
}

}  // namespace orvane::platform
