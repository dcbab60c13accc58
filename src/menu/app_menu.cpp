#include "menu/app_menu.h"

namespace orvane {

shell::Result<void> build_app_menu(shell::App&) {
  return {};
}

}  // namespace orvane
