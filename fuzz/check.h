#pragma once

#include <cstdio>
#include <string_view>

namespace orvane::fuzz {

// A broken property is a crash to the fuzzer: it keeps the input and stops.
inline void require(bool holds, const char* property, std::string_view input = {}) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\ninput (%zu bytes): %.*s\n", property, input.size(),
               static_cast<int>(input.size()), input.data());
  __builtin_trap();
}

inline std::string_view as_text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace orvane::fuzz
