#pragma once

#include <span>

namespace orvane::platform {

// Fills the bytes from the system's cryptographic random source; false when it cannot.
bool fill_random(std::span<unsigned char> bytes) noexcept;

}  // namespace orvane::platform
