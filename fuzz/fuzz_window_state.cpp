// The window-state file, read and written.
//
// Properties:
// - whatever text the reader is given, it answers without throwing; a text it accepts writes
//   back to a text that reads as the same table, and that text writes back byte for byte;
// - inputs that start with byte 0xFF describe a table instead (labels of any bytes, any field
//   values): its written text reads back as the same table, less only the records whose label
//   is not valid UTF-8, which cannot be written as JSON text.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "shell/encoding.h"
#include "window/window_state_record.h"

namespace {

using orvane::WindowRecord;
using orvane::WindowRecords;
using orvane::fuzz::require;

void check_text(std::string_view input) {
  std::optional<WindowRecords> records;
  try {
    records = orvane::parse_window_records(input);
  } catch (...) {
    require(false, "the reader does not throw", input);
  }
  if (!records) return;

  const std::string written = orvane::format_window_records(*records);
  const auto reread = orvane::parse_window_records(written);
  require(reread.has_value(), "a written table reads back", written);
  require(*reread == *records, "a written table reads back unchanged", written);
  require(orvane::format_window_records(*reread) == written, "writing is stable", written);
}

void check_table(FuzzedDataProvider& data) {
  WindowRecords records;
  while (data.remaining_bytes() > 0) {
    WindowRecord record;
    record.width = data.ConsumeIntegral<std::uint32_t>();
    record.height = data.ConsumeIntegral<std::uint32_t>();
    record.x = data.ConsumeIntegral<std::int32_t>();
    record.y = data.ConsumeIntegral<std::int32_t>();
    record.prev_x = data.ConsumeIntegral<std::int32_t>();
    record.prev_y = data.ConsumeIntegral<std::int32_t>();
    record.maximized = data.ConsumeBool();
    record.visible = data.ConsumeBool();
    record.decorated = data.ConsumeBool();
    record.fullscreen = data.ConsumeBool();
    records.insert_or_assign(data.ConsumeRandomLengthString(64), record);
  }
  WindowRecords writable;
  for (const auto& [label, record] : records)
    if (orvane::shell::is_valid_utf8(label)) writable.emplace(label, record);

  const std::string written = orvane::format_window_records(records);
  const auto reread = orvane::parse_window_records(written);
  require(reread.has_value(), "a written table reads back", written);
  require(*reread == writable, "every writable record reads back unchanged", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0 && data[0] == 0xFF) {
    FuzzedDataProvider table(data + 1, size - 1);
    check_table(table);
  } else {
    check_text(orvane::fuzz::as_text(data, size));
  }
  return 0;
}
