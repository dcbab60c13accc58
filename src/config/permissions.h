#pragma once

#include "shell/permissions.h"

namespace orvane {

// Which native commands pages may call: only the program's own pages, only in window "main".
const shell::GrantTable& grant_table();
const shell::GrantTable& denial_table();
// What the facilities themselves may act on, keyed by facility.
const shell::ScopeTable& facility_scopes();

}  // namespace orvane
