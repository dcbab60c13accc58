#include "menu/dispatch.h"

namespace orvane {

void handle_menu_event(shell::App&, const std::string&) {}

void navigate_main(shell::App&, std::string_view) {}

}  // namespace orvane
