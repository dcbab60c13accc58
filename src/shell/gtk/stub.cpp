/*
 * Both entry points fail at once with an error, ignoring their arguments.
 */
#include "shell/app.h"
namespace orvane::shell {
Result<int> run_app(AppDescription, AppContext) {
  return make_error("not yet");
}
Result<Image> decode_png(const std::uint8_t*, std::size_t) {
  return make_error("not yet");
}
}  // namespace orvane::shell
