#pragma once

// WebView2.h includes "EventToken.h" as the Windows SDK spells it. mingw-w64 has the same
// header, EventRegistrationToken and all, under an all-lower-case name, which a case-sensitive
// file system does not find. This folder is on the include path of the Windows backend only;
// delete it once mingw-w64 ships the SDK's spelling.
#include <eventtoken.h>
