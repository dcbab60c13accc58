#include "window/window_state_record.h"

#include <array>
#include <bitset>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace orvane {

namespace {

using nlohmann::json;

// The ten fields in the order the file lists them; exactly one member pointer is set.
struct Field {
  std::string_view name;
  std::uint32_t WindowRecord::*unsigned_number = nullptr;
  std::int32_t WindowRecord::*signed_number = nullptr;
  bool WindowRecord::*flag = nullptr;
};

constexpr std::array<Field, 10> FIELDS = {{
    {"width", &WindowRecord::width, nullptr, nullptr},
    {"height", &WindowRecord::height, nullptr, nullptr},
    {"x", nullptr, &WindowRecord::x, nullptr},
    {"y", nullptr, &WindowRecord::y, nullptr},
    {"prev_x", nullptr, &WindowRecord::prev_x, nullptr},
    {"prev_y", nullptr, &WindowRecord::prev_y, nullptr},
    {"maximized", nullptr, nullptr, &WindowRecord::maximized},
    {"visible", nullptr, nullptr, &WindowRecord::visible},
    {"decorated", nullptr, nullptr, &WindowRecord::decorated},
    {"fullscreen", nullptr, nullptr, &WindowRecord::fullscreen},
}};

template <class T>
bool store_integer(std::int64_t value, T& field) {
  if (!std::in_range<T>(value)) return false;
  field = static_cast<T>(value);
  return true;
}

bool set_integer(WindowRecord& record, const Field& field, std::int64_t value) {
  if (field.unsigned_number) return store_integer(value, record.*field.unsigned_number);
  if (field.signed_number) return store_integer(value, record.*field.signed_number);
  return false;
}

bool set_boolean(WindowRecord& record, const Field& field, bool value) {
  if (!field.flag) return false;
  record.*field.flag = value;
  return true;
}

std::string value_text(const WindowRecord& record, const Field& field) {
  if (field.unsigned_number) return std::to_string(record.*field.unsigned_number);
  if (field.signed_number) return std::to_string(record.*field.signed_number);
  return record.*field.flag ? "true" : "false";
}

// Checks the document while the parser walks it, so that repeated member names, which a
// parsed DOM would silently collapse into one, are seen. Depth 1 is the table, depth 2 a
// record, anything deeper the value of a member the reader ignores.
class RecordsReader final : public json::json_sax_t {
 public:
  WindowRecords records;

  bool null() override { return other_value(); }
  bool string(string_t&) override { return other_value(); }
  bool binary(binary_t&) override { return other_value(); }
  bool number_float(number_float_t, const string_t&) override { return other_value(); }

  bool boolean(bool value) override {
    if (!expects_field_value()) return other_value();
    return consume(set_boolean(record_, FIELDS[*field_], value));
  }

  bool number_integer(number_integer_t value) override {
    if (!expects_field_value()) return other_value();
    return consume(set_integer(record_, FIELDS[*field_], value));
  }

  bool number_unsigned(number_unsigned_t value) override {
    if (!expects_field_value()) return other_value();
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
      return consume(false);
    return consume(set_integer(record_, FIELDS[*field_], static_cast<std::int64_t>(value)));
  }

  bool start_object(std::size_t) override {
    if (depth_ == 1) {
      record_ = WindowRecord{};
      seen_.reset();
    } else if (expects_field_value()) {
      return false;
    }
    ++depth_;
    return true;
  }

  bool end_object() override {
    if (depth_ == 2) {
      if (!seen_.all()) return false;
      records.emplace(label_, record_);
    }
    --depth_;
    return true;
  }

  bool start_array(std::size_t) override {
    if (depth_ <= 1 || expects_field_value()) return false;
    ++depth_;
    return true;
  }

  bool end_array() override {
    --depth_;
    return true;
  }

  bool key(string_t& name) override {
    if (depth_ == 1) {
      if (records.contains(name)) return false;
      label_ = name;
    } else if (depth_ == 2) {
      field_.reset();
      for (std::size_t i = 0; i < FIELDS.size(); ++i) {
        if (FIELDS[i].name != name) continue;
        if (seen_.test(i)) return false;
        seen_.set(i);
        field_ = i;
      }
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool expects_field_value() const { return depth_ == 2 && field_.has_value(); }

  // A value that cannot be one of the ten fields: wrong where the table or a record, or one
  // of the ten fields, is expected, and ignored inside a member the reader does not know.
  bool other_value() const { return depth_ > 1 && !expects_field_value(); }

  bool consume(bool accepted) {
    field_.reset();
    return accepted;
  }

  int depth_ = 0;
  std::string label_;
  WindowRecord record_;
  std::bitset<FIELDS.size()> seen_;
  std::optional<std::size_t> field_;
};

}  // namespace

std::optional<WindowRecords> parse_window_records(std::string_view text) {
  // The parser takes a NUL byte for the end of the input, so "{...}" followed by a NUL and
  // anything at all would pass, such as a file whose tail a crash left filled with zeros. A
  // raw NUL is never valid JSON text, wherever it stands.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  RecordsReader reader;
  try {
    const bool strict = true;  // nothing but white space after the object
    const bool ignore_comments = false;
    if (!json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json, strict,
                         ignore_comments))
      return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return std::move(reader.records);
}

std::string format_window_records(const WindowRecords& records) {
  std::string out = "{";
  bool first = true;
  for (const auto& [label, record] : records) {
    std::string quoted;
    try {
      quoted = json(label).dump();
    } catch (const json::type_error&) {
      continue;
    }
    if (!first) out += ',';
    first = false;
    out += "\n  ";
    out += quoted;
    out += ": {";
    for (std::size_t i = 0; i < FIELDS.size(); ++i) {
      if (i > 0) out += ',';
      out += "\n    \"";
      out += FIELDS[i].name;
      out += "\": ";
      out += value_text(record, FIELDS[i]);
    }
    out += "\n  }";
  }
  out += first ? "}" : "\n}";
  return out;
}

}  // namespace orvane
