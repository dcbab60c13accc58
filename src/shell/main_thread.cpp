/*
 * The first call records its thread as the main one; later calls from another thread abort, unless
 * NDEBUG is defined.
 */
#include "shell/main_thread.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace orvane::shell {

void assert_main_thread() noexcept {
#ifndef NDEBUG
  static const std::thread::id main = std::this_thread::get_id();
  if (std::this_thread::get_id() != main) {
    std::fputs("ORVANE: program state used off the main thread\n", stderr);
    std::abort();
  }
#endif
}

}  // namespace orvane::shell
