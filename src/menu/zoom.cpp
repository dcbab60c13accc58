#include "menu/zoom.h"

namespace orvane {

void apply_zoom(shell::App&, double, bool) {}

}  // namespace orvane
