#include "menu/zoom.h"

#include <cmath>

#include "shell/main_thread.h"
#include "window/main_window.h"

namespace orvane {

void apply_zoom(shell::App& app, double delta, bool reset) {
  // On the main thread only, so two updates never interleave and the web view receives the
  // factors in the order in which they were stored.
  shell::assert_main_thread();
  Zoom* zoom = app.state<Zoom>();
  if (!zoom) return;
  if (reset) {
    zoom->factor = ZOOM_RESET;
  } else if (!std::isnan(delta)) {
    // The sum is kept unrounded, so repeated steps drift from the exact tenths as doubles do.
    const double sum = zoom->factor + delta;
    zoom->factor = sum < ZOOM_MIN ? ZOOM_MIN : sum > ZOOM_MAX ? ZOOM_MAX : sum;
  }
  shell::WebView* view = main_web_view(app);
  if (!view) return;
  // Applied even when unchanged; a refusal leaves the page at its old scale and the stored
  // factor as computed.
  (void)view->set_zoom(zoom->factor);
}

}  // namespace orvane
