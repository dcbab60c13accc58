#pragma once

#include <mutex>

#include "shell/app.h"

namespace orvane {

// The zoom factor of the main web view; lives as long as the application, never saved.
struct Zoom {
  std::mutex mutex;
  double factor = 1.0;
};

void apply_zoom(shell::App& app, double delta, bool reset);

}  // namespace orvane
