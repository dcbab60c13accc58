#pragma once

namespace orvane::shell::gtk {

class GtkShellApp;

// SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, a closed terminal, Ctrl+C) end the program
// promptly, with the window's state saved and the page's place kept as after a crash; the page
// is not asked. The work is done on the main loop; a second signal, should that loop be stuck,
// ends the process at once. `app` outlives the loop.
void end_on_signals(GtkShellApp& app);

}  // namespace orvane::shell::gtk
