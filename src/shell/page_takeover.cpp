/*
 * Answers a page's takeover request by a fixed switch on its kind; a value outside the enum is
 * refused.
 */
#include "shell/page_takeover.h"

namespace orvane::shell {

TakeoverAnswer takeover_answer(ScreenTakeover takeover) {
  switch (takeover) {
    case ScreenTakeover::pointer_lock:
      return TakeoverAnswer::refuse;
    case ScreenTakeover::full_screen:
      return TakeoverAnswer::allow;
  }
  return TakeoverAnswer::refuse;
}

}  // namespace orvane::shell
