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

constexpr std::array<std::string_view, 10> FIELD_NAMES = {
    "width",  "height",    "x",       "y",         "prev_x",
    "prev_y", "maximized", "visible", "decorated", "fullscreen"};

template <class T>
bool store_integer(std::int64_t value, T& field) {
  if (!std::in_range<T>(value)) return false;
  field = static_cast<T>(value);
  return true;
}

bool set_integer(WindowRecord& record, std::size_t field, std::int64_t value) {
  switch (field) {
    case 0:
      return store_integer(value, record.width);
    case 1:
      return store_integer(value, record.height);
    case 2:
      return store_integer(value, record.x);
    case 3:
      return store_integer(value, record.y);
    case 4:
      return store_integer(value, record.prev_x);
    case 5:
      return store_integer(value, record.prev_y);
    default:
      return false;
  }
}

bool set_boolean(WindowRecord& record, std::size_t field, bool value) {
  switch (field) {
    case 6:
      record.maximized = value;
      return true;
    case 7:
      record.visible = value;
      return true;
    case 8:
      record.decorated = value;
      return true;
    case 9:
      record.fullscreen = value;
      return true;
    default:
      return false;
  }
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
    return consume(set_boolean(record_, *field_, value));
  }

  bool number_integer(number_integer_t value) override {
    if (!expects_field_value()) return other_value();
    return consume(set_integer(record_, *field_, value));
  }

  bool number_unsigned(number_unsigned_t value) override {
    if (!expects_field_value()) return other_value();
    if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max()))
      return consume(false);
    return consume(set_integer(record_, *field_, static_cast<std::int64_t>(value)));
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
      for (std::size_t i = 0; i < FIELD_NAMES.size(); ++i) {
        if (FIELD_NAMES[i] != name) continue;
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
  std::bitset<FIELD_NAMES.size()> seen_;
  std::optional<std::size_t> field_;
};

void append_field(std::string& out, std::string_view name, const std::string& value, bool last) {
  out += "\n    \"";
  out += name;
  out += "\": ";
  out += value;
  if (!last) out += ',';
}

std::string boolean_text(bool value) {
  return value ? "true" : "false";
}

}  // namespace

std::optional<WindowRecords> parse_window_records(std::string_view text) {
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
    append_field(out, "width", std::to_string(record.width), false);
    append_field(out, "height", std::to_string(record.height), false);
    append_field(out, "x", std::to_string(record.x), false);
    append_field(out, "y", std::to_string(record.y), false);
    append_field(out, "prev_x", std::to_string(record.prev_x), false);
    append_field(out, "prev_y", std::to_string(record.prev_y), false);
    append_field(out, "maximized", boolean_text(record.maximized), false);
    append_field(out, "visible", boolean_text(record.visible), false);
    append_field(out, "decorated", boolean_text(record.decorated), false);
    append_field(out, "fullscreen", boolean_text(record.fullscreen), true);
    out += "\n  }";
  }
  out += first ? "}" : "\n}";
  return out;
}

}  // namespace orvane
