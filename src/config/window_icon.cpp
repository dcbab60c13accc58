#include "config/window_icon.h"

#include <cstring>

#include "config/embedded_blob.h"

namespace orvane {

std::optional<shell::Image> make_window_icon() {
  // 128 pixels: large enough for any taskbar or switcher, which scale it down themselves.
  for (std::size_t i = 0; i < generated::icons_count; ++i) {
    if (std::strcmp(generated::icons[i].key, "128") != 0) continue;
    auto image = shell::decode_png(generated::icons[i].data, generated::icons[i].size);
    if (image) return std::move(*image);
  }
  return std::nullopt;
}

}  // namespace orvane
