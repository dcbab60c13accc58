#include "window/navigation.h"

namespace orvane {

// Placeholder until the navigation policy lands: everything stays in the window.
bool handle_navigation(shell::App&, std::string_view) {
  return true;
}

bool handle_new_window(shell::App&, std::string_view) {
  return false;
}

}  // namespace orvane
