#include "platform/idna.h"

#include <idn2.h>

namespace orvane::platform {

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // A NUL would end the name early in the C interface.
  if (domain.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string input(domain);
  char* converted = nullptr;
  // Non-transitional processing, as the web view's engine does: "ß" stays a letter of its own
  // instead of becoming "ss", so no name can pass for another here that the engine tells apart.
  const int rc = idn2_to_ascii_8z(input.c_str(), &converted, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
  if (rc != IDN2_OK) {
    idn2_free(converted);
    return std::nullopt;
  }
  std::string result(converted);
  idn2_free(converted);
  return result;
}

}  // namespace orvane::platform
