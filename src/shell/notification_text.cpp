#include "shell/notification_text.h"

#include "shell/url.h"

namespace orvane::shell {

std::string without_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '<' || c == '>') {
      out += c == '<' ? "\u2039" : "\u203a";
      ++i;
      continue;
    }
    // One UTF-8 sequence at a time; a byte that starts none becomes the replacement character.
    const unsigned char lead = static_cast<unsigned char>(c);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (i + length <= text.size() && is_valid_utf8(text.substr(i, length))) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += "\ufffd";
      ++i;
    }
  }
  return out;
}

}  // namespace orvane::shell
