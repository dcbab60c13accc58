#pragma once

#include <optional>

#include "shell/app.h"

namespace orvane {

// The window icon of this build, decoded from the icon compiled into the program. Nothing when
// it cannot be decoded: the window then keeps the desktop's default icon.
std::optional<shell::Image> make_window_icon();

}  // namespace orvane
