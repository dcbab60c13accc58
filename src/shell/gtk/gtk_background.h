#pragma once

#include <functional>

#include "shell/app.h"

namespace orvane::shell::gtk {

// Runs `work` on a worker thread and the task it returns in the main context, with `app`
// (gtk_background.cpp).
void run_in_background(App& app, std::function<App::MainThreadTask()> work);

}  // namespace orvane::shell::gtk
