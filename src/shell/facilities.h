#pragma once

#include <memory>

#include "shell/app.h"

namespace orvane::shell {

// "opener": opens URLs with the user's default application.
std::unique_ptr<Plugin> make_opener_plugin();

// "dialog": native message boxes and file pickers.
std::unique_ptr<Plugin> make_dialog_plugin();

}  // namespace orvane::shell
