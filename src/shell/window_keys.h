#pragma once

#include <optional>
#include <string_view>

namespace orvane::shell {

// The keys that every program's window answers, beside the menu's own accelerators: they act
// the same whatever the menu offers, and need no item of their own.
enum class WindowKey { reload, reload_bypassing_cache, close };

struct KeyPress {
  std::string_view key;  // the key's name as the keyboard layout gives it: "F5", "w", "W"
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

std::optional<WindowKey> window_key(const KeyPress& press);

// Ctrl + wheel and a touchpad's pinch zoom by the menu's own steps. A wheel's notch is one step;
// a touchpad's smooth scroll adds up until it makes a whole one, and the rest waits for more.
struct ScrollZoom {
  int steps = 0;      // positive zooms in
  double left = 0.0;  // the scroll not yet used, to add to the next one
};
ScrollZoom zoom_by_scroll(double left, double delta_y);

// A pinch reports its scale since it began; each factor of one step more (or less) of it is one
// step. Says how many steps the pinch has made in all so far.
int zoom_steps_of_pinch(double scale);

}  // namespace orvane::shell
