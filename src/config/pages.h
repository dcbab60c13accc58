#pragma once

#include <string_view>

#include "shell/app.h"

namespace orvane {

// The origin under which the shell serves the built-in pages.
inline constexpr std::string_view LOCAL_ORIGIN = "orvane://localhost";

// Answers a request of the local-content origin from the built-in pages.
shell::LocalResponse serve_local_page(std::string_view request_url);

}  // namespace orvane
