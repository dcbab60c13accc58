#pragma once

#include "shell/app.h"

namespace orvane {

inline constexpr double ZOOM_STEP = 0.1;
inline constexpr double ZOOM_MIN = 0.6;
inline constexpr double ZOOM_MAX = 2.0;
inline constexpr double ZOOM_RESET = 1.0;

// The zoom factor of the main web view; lives as long as the application, never saved.
struct Zoom {
  double factor = 1.0;
};

// Moves the stored factor by `delta` within [ZOOM_MIN, ZOOM_MAX], or back to ZOOM_RESET, and
// applies it to the main web view. A delta that is not a number leaves the factor as it was.
void apply_zoom(shell::App& app, double delta, bool reset);

}  // namespace orvane
