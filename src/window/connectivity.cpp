/*
 * Binds the application's reachability check to the service's host and port.
 */
#include "window/connectivity.h"

#include "config/service.h"
#include "shell/recovery.h"

namespace orvane {

void is_online(shell::App& app, std::function<void(shell::App&, bool)> done) {
  // `done` must not be used after this move.
  app.check_reachable(APP_HOST, APP_PORT, shell::REACHABILITY_TIMEOUT, std::move(done));
}

}  // namespace orvane
