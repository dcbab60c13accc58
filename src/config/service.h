#pragma once

// The hosted service and the one window that shows it. The build fixes the host (and with it
// APP_URL, the address the window opens); every other address of the service derives from it here.

#include <cstdint>
#include <string>
#include <string_view>

#include "orvane/build_config.h"

namespace orvane {

// Traffic to the service is HTTPS, on its standard port.
inline constexpr std::uint16_t APP_PORT = 443;

// The label of the program's one window, by which every part of the program finds it.
inline constexpr std::string_view MAIN_WINDOW = "main";

// "https://" + APP_HOST + path.
inline std::string service_url(std::string_view path) {
  std::string url = "https://";
  url += APP_HOST;
  url += path;
  return url;
}

}  // namespace orvane
