#pragma once

#include <cstddef>

namespace orvane::generated {

// A file compiled into the program by the build (see tools/embed_files.cpp).
struct EmbeddedBlob {
  const char* key;
  const unsigned char* data;
  std::size_t size;
};

// The built-in pages, Brotli-compressed, keyed by their path ("/index.html").
extern const EmbeddedBlob pages[];
extern const std::size_t pages_count;

// The application icon as PNG files, keyed by their edge length ("32", "256").
extern const EmbeddedBlob icons[];
extern const std::size_t icons_count;

}  // namespace orvane::generated
