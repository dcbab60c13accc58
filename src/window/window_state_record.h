#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "window/window_state_tracking.h"

namespace orvane {

// Which parts of a window's state are saved and restored, one bit each.
struct StateAspects {
  static constexpr std::uint32_t size = 1;
  static constexpr std::uint32_t position = 2;
  static constexpr std::uint32_t maximized = 4;
  static constexpr std::uint32_t visible = 8;
  static constexpr std::uint32_t decorations = 16;
  static constexpr std::uint32_t fullscreen = 32;
  static constexpr std::uint32_t all = 63;

  std::uint32_t bits = all;

  constexpr bool has(std::uint32_t aspect) const { return (bits & aspect) != 0; }
};

// The remembered state of one window, in physical pixels. Fields are in the order the file
// lists them.
struct WindowRecord {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // where the window was before its latest recorded move
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowRecord&) const = default;
  // A record equal to the default one remembers nothing.
  bool is_default() const { return *this == WindowRecord{}; }
};

// Records by window label.
using WindowRecords = std::map<std::string, WindowRecord, std::less<>>;

// The records of the whole run, which notifications and page commands reach on the main thread.
struct WindowRecordTable {
  WindowRecords records;
  // Windows whose latest restore the desktop may still be carrying out, by label.
  std::map<std::string, SettlingRestore, std::less<>> settling;
};

// Reads the file's text. Anything short of a well-formed table (bad JSON, a missing, repeated,
// mistyped or out-of-range field, a repeated label, text after the object) answers nothing:
// a half-read file must never pass for the user's saved state. Integers must be written as
// integers; 1.0 or 1e3 where a pixel count belongs is refused, while -0 is read as 0.
std::optional<WindowRecords> parse_window_records(std::string_view text);

// The file's text, byte for byte. A label that is not valid UTF-8 cannot be written as JSON
// and is left out rather than mangled into a label that might collide with another one.
std::string format_window_records(const WindowRecords& records);

}  // namespace orvane
