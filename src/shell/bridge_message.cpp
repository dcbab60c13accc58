#include "shell/bridge_message.h"

#include <array>
#include <exception>

#include "platform/random.h"

namespace orvane::shell {

namespace {

// Counts brackets outside strings. It need not understand the rest of JSON: the parser rejects
// whatever else is wrong, this only keeps a well-formed but absurdly deep value out.
bool nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Visits every byte of the expected key whatever the given one holds, so the time taken says
// nothing about how much of a guess was right.
bool same_key(std::string_view given, std::string_view expected) {
  if (expected.empty()) return false;
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference =
        difference | static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
  }
  return difference == 0;
}

Result<Call> decode_parsed(nlohmann::json message, std::string_view expected_key) {
  if (!message.is_object()) return make_error("call is not a JSON object");

  // The key comes first: a caller without it learns nothing about the rest of its message.
  auto key = message.find("key");
  if (key == message.end() || !key->is_string() ||
      !same_key(key->get_ref<const std::string&>(), expected_key))
    return make_error("call refused: invalid key");

  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty())
    return make_error("call has no command name");
  if (cmd->get_ref<const std::string&>().size() > kMaxCommandNameBytes)
    return make_error("command name too long");

  Call call{std::move(cmd->get_ref<std::string&>()), nlohmann::json::object()};
  if (auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_object()) return make_error("call arguments are not a JSON object");
    call.args = std::move(*args);
  }
  return call;
}

}  // namespace

Result<Call> decode_call(std::string_view json_text, std::string_view expected_key) {
  if (json_text.size() > kMaxCallBytes) return make_error("payload too large");
  if (nested_deeper_than(json_text, kMaxCallDepth)) return make_error("payload nested too deeply");
  try {
    nlohmann::json message =
        nlohmann::json::parse(json_text.begin(), json_text.end(), nullptr, false);
    if (message.is_discarded()) return make_error("payload is not JSON");
    return decode_parsed(std::move(message), expected_key);
  } catch (const std::exception&) {
    // Parsing is asked not to throw; this is for memory running out, which must not take the
    // event loop down with it.
    return make_error("payload could not be read");
  }
}

std::string random_key() {
  std::array<unsigned char, 32> bytes{};
  if (!platform::fill_random(bytes)) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0f]);
  }
  return hex;
}

}  // namespace orvane::shell
