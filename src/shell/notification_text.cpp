/*
 * Repairs the text first; bytes of multi-byte UTF-8 characters never equal an angle bracket, so
 * replacing byte by byte splits none.
 */
#include "shell/notification_text.h"

#include "shell/encoding.h"

namespace orvane::shell {

std::string without_markup(std::string_view text) {
  const std::string repaired = repair_utf8(text);
  std::string out;
  out.reserve(repaired.size());
  for (const char c : repaired) {
    if (c == '<')
      out += "\u2039";
    else if (c == '>')
      out += "\u203a";
    else
      out += c;
  }
  return out;
}

}  // namespace orvane::shell
