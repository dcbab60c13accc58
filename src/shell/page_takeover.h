#pragma once

// What a page may take over from the window for itself.

namespace orvane::shell {

enum class ScreenTakeover {
  pointer_lock,  // the pointer hidden and held by the page
  full_screen,   // the page's element over the whole screen
};

enum class TakeoverAnswer { allow, refuse };

// The same for every page, the service's and any other site's: pointer lock is refused (its
// drawing freezes the window's picture here, and the service has no use for it); full screen
// is allowed, as the engine draws it correctly and the window leaves it on Esc.
TakeoverAnswer takeover_answer(ScreenTakeover takeover);

}  // namespace orvane::shell
