// The window-state reader on arbitrary file contents.
//
// Properties: a text the reader accepts writes back to a text that reads as the same table, and
// that text writes back byte for byte; whatever the reader is given, it answers without
// throwing. A table the reader accepts has no record that it cannot write back.

#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "window/window_state_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvane::fuzz::require;
  const std::string_view input = orvane::fuzz::as_text(data, size);

  std::optional<orvane::WindowRecords> records;
  try {
    records = orvane::parse_window_records(input);
  } catch (...) {
    require(false, "the reader does not throw", input);
  }
  if (!records) return 0;

  const std::string written = orvane::format_window_records(*records);
  const auto reread = orvane::parse_window_records(written);
  require(reread.has_value(), "a written table reads back", written);
  require(*reread == *records, "a written table reads back unchanged", written);
  require(orvane::format_window_records(*reread) == written, "writing is stable", written);
  return 0;
}
