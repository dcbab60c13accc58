#pragma once

#include <string>

namespace orvane::shell::gtk {

// A start that cannot go on: the message goes to standard error, and to the user in a native
// message box, since a program started from the desktop has no terminal anyone reads. Returns
// once the box is closed.
void report_start_failure(const std::string& message);

}  // namespace orvane::shell::gtk
