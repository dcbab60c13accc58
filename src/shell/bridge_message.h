#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace orvane::shell {

// A page's request to run a native command, as the page bridge receives it.
struct Call {
  std::string cmd;
  nlohmann::json args;  // always an object
};

// Far above any real call, far below what could tie up the main thread.
inline constexpr std::size_t kMaxCallBytes = 1024 * 1024;
// The JSON value copies and writes itself out recursively, so nesting is bounded before parsing.
inline constexpr std::size_t kMaxCallDepth = 64;
inline constexpr std::size_t kMaxCommandNameBytes = 256;

// Reads {"cmd": name, "args": {...}, "key": hex} as a page posts it. Any frame of a page can post,
// so the text is hostile until proven otherwise: whatever it holds, the answer is a Call or a
// rejection text, and a wrong key is refused without saying anything about the right one. An empty
// `expected_key` admits nothing.
Result<Call> decode_call(std::string_view json_text, std::string_view expected_key);

// 32 bytes from the operating system's random source, as 64 lower-case hex digits. Empty when the
// system has no random source to give, which decode_call then treats as a bridge that admits no
// call: a guessable key would be worse than none.
std::string random_key();

}  // namespace orvane::shell
