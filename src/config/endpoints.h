#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvane/build_config.h"

namespace orvane {

// Every address of the hosted service is derived from APP_HOST; traffic is HTTPS on port 443.
inline constexpr std::uint16_t APP_PORT = 443;

inline std::string service_url(std::string_view path) {
  std::string url = "https://";
  url += APP_HOST;
  url += path;
  return url;
}

}  // namespace orvane
