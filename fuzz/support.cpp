#include "shell/app.h"

namespace orvane::shell {

// No target decodes an icon; the definition only satisfies the linker.
Result<Image> decode_png(const std::uint8_t*, std::size_t) {
  return make_error("no image decoder in the fuzz build");
}

}  // namespace orvane::shell
