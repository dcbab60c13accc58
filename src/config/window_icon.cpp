#include "config/window_icon.h"

#include <algorithm>
#include <cstring>

#include "config/embedded_blob.h"

namespace orvane {

std::uint32_t window_icon_edge(int reported) {
  return reported < 1 ? 32u : static_cast<std::uint32_t>(reported);
}

std::optional<shell::Image> window_icon_from_bitmaps(std::vector<std::uint8_t> color_bgra,
                                                     const std::vector<std::uint8_t>* mask_bgra,
                                                     std::uint32_t width, std::uint32_t height) {
  const std::uint64_t bytes = std::uint64_t{width} * height * 4;
  if (color_bgra.size() != bytes) return std::nullopt;

  bool no_alpha = true;
  for (std::size_t i = 3; i < color_bgra.size(); i += 4) {
    if (color_bgra[i] != 0) {
      no_alpha = false;
      break;
    }
  }
  if (no_alpha && mask_bgra) {
    const std::size_t pixels = std::min(color_bgra.size(), mask_bgra->size()) / 4;
    for (std::size_t p = 0; p < pixels; ++p)
      color_bgra[p * 4 + 3] = (*mask_bgra)[p * 4] == 0 ? 255 : 0;
  }
  for (std::size_t i = 0; i + 3 < color_bgra.size(); i += 4)
    std::swap(color_bgra[i], color_bgra[i + 2]);

  return shell::Image{std::move(color_bgra), width, height};
}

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
