#include "window/connectivity.h"

#include "app/endpoints.h"

namespace orvane {

bool is_online() {
  return can_connect(APP_HOST, APP_PORT, std::chrono::seconds(4));
}

// Placeholder until the probe lands.
bool can_connect(std::string_view, std::uint16_t, std::chrono::milliseconds) {
  return true;
}

}  // namespace orvane
