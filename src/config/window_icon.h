#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/app.h"

namespace orvane {

// The edge length of the window icon: what the system reports, or 32 when it reports
// nothing usable.
std::uint32_t window_icon_edge(int reported);

// Turns an icon's colour bitmap (32-bit blue-green-red-alpha pixels, rows top to bottom) into
// the window icon. When every alpha byte is zero the bitmap carries no transparency of its own,
// and the mask decides it: opaque where the mask pixel's first byte is 0. Nothing when the
// colour bitmap does not hold exactly width x height pixels.
std::optional<shell::Image> window_icon_from_bitmaps(std::vector<std::uint8_t> color_bgra,
                                                     const std::vector<std::uint8_t>* mask_bgra,
                                                     std::uint32_t width, std::uint32_t height);

// The window icon of this build, decoded from the icon compiled into the program. Nothing when
// it cannot be decoded: the window then keeps the desktop's default icon.
std::optional<shell::Image> make_window_icon();

}  // namespace orvane
