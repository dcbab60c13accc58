#include "window/window_state.h"

namespace orvane {

namespace {
class WindowStatePlugin : public shell::Plugin {
 public:
  std::string_view name() const override { return "window-state"; }
};
}  // namespace

std::unique_ptr<shell::Plugin> make_window_state_plugin() {
  return std::make_unique<WindowStatePlugin>();
}

}  // namespace orvane
