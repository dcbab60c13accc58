/*
 * Fills a buffer from the random generator that Windows prefers, piece by piece.
 */
#include "platform/random.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>

namespace orvane::platform {

bool fill_random(std::span<unsigned char> bytes) noexcept {
  while (!bytes.empty()) {
    // The length parameter has 32 bits, so a larger span goes in pieces of at most 1 GiB.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!BCRYPT_SUCCESS(
            ::BCryptGenRandom(nullptr, bytes.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      return false;
    bytes = bytes.subspan(chunk);
  }
  return true;
}

}  // namespace orvane::platform
