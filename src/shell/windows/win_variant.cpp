/*
 * Sets every switch at compile time: all true when ORVANE_WINE_TEST_BUILD is defined, all false
 * otherwise.
 */
#include "shell/windows/win_variant.h"

namespace orvane::shell::windows::variant {

#ifdef ORVANE_WINE_TEST_BUILD
// External linkage comes from the header's extern declarations; without them a namespace-scope
// const stays private to this file.
const bool logs_menu_commands = true;
const bool describes_menu_on_request = true;
const bool runs_without_web_view = true;
const bool logs_desktop = true;
const bool takes_test_requests = true;
#else
const bool logs_menu_commands = false;
const bool describes_menu_on_request = false;
const bool runs_without_web_view = false;
const bool logs_desktop = false;
const bool takes_test_requests = false;
#endif

}  // namespace orvane::shell::windows::variant
