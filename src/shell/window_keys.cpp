#include "shell/window_keys.h"

#include <cmath>

#include "shell/encoding.h"

namespace orvane::shell {

namespace {

// The program's zoom step, as a ratio for a pinch: 10 % more per step.
constexpr double PINCH_STEP_RATIO = 1.1;

}  // namespace

std::optional<WindowKey> window_key(const KeyPress& press) {
  if (press.alt || press.super) return std::nullopt;
  if (press.key == "F5") {
    // Both spellings every browser knows for "fetch it all again".
    if (press.ctrl || press.shift) return WindowKey::reload_bypassing_cache;
    return WindowKey::reload;
  }
  // Ctrl+R is the menu's own; with Shift it also leaves out the cache, as in browsers.
  if (press.ctrl && press.shift && equals_ignoring_ascii_case(press.key, "r"))
    return WindowKey::reload_bypassing_cache;
  // Ctrl+W closes as the window's close button does; with Shift it would be "close all", which a
  // window of its own does not have.
  if (press.ctrl && !press.shift && equals_ignoring_ascii_case(press.key, "w"))
    return WindowKey::close;
  return std::nullopt;
}

ScrollZoom zoom_by_scroll(double left, double delta_y) {
  if (!std::isfinite(delta_y) || !std::isfinite(left)) return {};
  // Scrolling up (away from the user) zooms in, as everywhere.
  const double total = left - delta_y;
  const double whole = std::trunc(total);
  // A flick can report a huge delta; the zoom's own range ends it long before.
  const double capped = std::fmax(-20.0, std::fmin(20.0, whole));
  return {static_cast<int>(capped), total - whole};
}

int zoom_steps_of_pinch(double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) return 0;
  const double steps = std::log(scale) / std::log(PINCH_STEP_RATIO);
  return static_cast<int>(std::fmax(-20.0, std::fmin(20.0, std::trunc(steps))));
}

}  // namespace orvane::shell
