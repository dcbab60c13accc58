#include "platform/idna.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/text.h"

namespace orvane::platform {
namespace {

std::optional<std::wstring> to_ascii(std::wstring_view name) {
  const int size = static_cast<int>(name.size());
  const int length = ::IdnToAscii(0, name.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring ascii(static_cast<std::size_t>(length), L'\0');
  if (::IdnToAscii(0, name.data(), size, ascii.data(), length) != length) return std::nullopt;
  return ascii;
}

std::wstring lower(std::wstring text) {
  for (auto& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

// An A-label must be the one its decoded form encodes to; the converter passes others through.
// It decodes only a lower-case prefix.
bool is_valid_a_label(std::wstring_view label) {
  const std::wstring lowered = lower(std::wstring(label));
  const int size = static_cast<int>(lowered.size());
  const int length = ::IdnToUnicode(0, lowered.data(), size, nullptr, 0);
  if (length <= 0) return false;
  std::wstring unicode(static_cast<std::size_t>(length), L'\0');
  if (::IdnToUnicode(0, lowered.data(), size, unicode.data(), length) != length) return false;
  const auto again = to_ascii(unicode);
  return again && lower(*again) == lowered;
}

}  // namespace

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
  const auto ascii = to_ascii(*wide);
  if (!ascii ||
      std::any_of(ascii->begin(), ascii->end(), [](wchar_t c) { return c == 0 || c >= 0x80; }))
    return std::nullopt;
  for (std::size_t start = 0; start <= ascii->size();) {
    const std::size_t dot = std::min(ascii->find(L'.', start), ascii->size());
    const std::wstring_view label = std::wstring_view(*ascii).substr(start, dot - start);
    if (label.size() >= 4 && lower(std::wstring(label.substr(0, 4))) == L"xn--" &&
        !is_valid_a_label(label))
      return std::nullopt;
    start = dot + 1;
  }
  return std::string(ascii->begin(), ascii->end());
}

}  // namespace orvane::platform
