/*
 * Checks how the text of a page's call becomes a command with arguments, and how it is refused.
 * Most tests put a message together as raw JSON text, pass it to decode_call with the expected
 * key, and compare either the decoded call or the exact rejection text. Together they pin an order
 * of checks: size and nesting come before parsing, and the key is judged before the command and
 * its arguments. The last test covers random_key on its own.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/bridge_message.h"

namespace orvane::shell {
namespace {

// Has the form random_key produces, 64 lower-case hex digits. The wrong-key cases depend on its
// spelling: it must not end in 1, and its first four characters must contain letters so that
// upper-casing changes them.
const std::string kKey = "3f9a0c1b2d4e5f60718293a4b5c6d7e8f9011223344556677889aabbccddeeff";

// Pastes members in unescaped, so callers can write broken or odd JSON on purpose. It must not be
// empty, because a comma follows it.
std::string call_text(const std::string& members) {
  return "{" + members + ", \"key\": \"" + kKey + "\"}";
}

std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(DecodeCall, ReadsTheCommandAndItsArguments) {
  auto call =
      decode_call(call_text(R"("cmd": "plugin:dialog|message", "args": {"message": "hi"})"), kKey);
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->cmd, "plugin:dialog|message");
  EXPECT_EQ(call->args, (nlohmann::json{{"message", "hi"}}));

  // A missing "args" and an explicit null both decode to an empty object, so facilities can look
  // up arguments without a special case.
  for (const char* args : {R"("cmd": "plugin:window|title")", R"("cmd": "plugin:window|title",
                           "args": null)"}) {
    auto without = decode_call(call_text(args), kKey);
    ASSERT_TRUE(without) << args;
    EXPECT_EQ(without->args, nlohmann::json::object()) << args;
  }
}

TEST(DecodeCall, RejectsMalformedCallsWithAText) {
  // One byte past the limit, the shortest name that must be refused.
  const std::string too_long_name(kMaxCommandNameBytes + 1, 'x');
  struct Case {
    std::string text;
    std::string rejection;
  };
  // The texts without a key still get a rejection about their form, so JSON syntax and the outer
  // type are judged before the key. The cases built with call_text carry the right key, which lets
  // them reach the checks on command and arguments.
  const Case cases[] = {
      {"", "payload is not JSON"},
      {"not json", "payload is not JSON"},
      {"{\"cmd\": \"plugin:window|title\"", "payload is not JSON"},
      {"{\"cmd\": \"\xff\xfe\", \"key\": \"" + kKey + "\"}", "payload is not JSON"},
      {"[]", "call is not a JSON object"},
      {"42", "call is not a JSON object"},
      {"\"plugin:window|title\"", "call is not a JSON object"},
      {"null", "call is not a JSON object"},
      {call_text(R"("args": {})"), "call has no command name"},
      {call_text(R"("cmd": 7)"), "call has no command name"},
      {call_text(R"("cmd": null)"), "call has no command name"},
      {call_text(R"("cmd": "")"), "call has no command name"},
      {call_text(R"("cmd": ["plugin:window|title"])"), "call has no command name"},
      {call_text("\"cmd\": \"" + too_long_name + "\""), "command name too long"},
      {call_text(R"("cmd": "plugin:window|title", "args": [])"),
       "call arguments are not a JSON object"},
      {call_text(R"("cmd": "plugin:window|title", "args": "{}")"),
       "call arguments are not a JSON object"},
      {call_text(R"("cmd": "plugin:window|title", "args": 0)"),
       "call arguments are not a JSON object"},
      {call_text(R"("cmd": "plugin:window|title", "args": false)"),
       "call arguments are not a JSON object"},
  };
  for (const Case& c : cases) {
    auto result = decode_call(c.text, kKey);
    ASSERT_FALSE(result) << c.text;
    EXPECT_EQ(result.error().message, c.rejection) << c.text;
  }
}

TEST(DecodeCall, RefusesEveryWrongKeyAlikeAndNeverNamesTheRightOne) {
  const std::string body = R"({"cmd": "plugin:window|title", "args": {})";
  const std::string wrong_last = kKey.substr(0, kKey.size() - 1) + "1";
  const std::string cases[] = {
      body + "}",
      body + R"(, "key": null})",
      body + R"(, "key": 12345})",
      body + R"(, "key": [")" + kKey + R"("]})",
      body + R"(, "key": ""})",
      body + R"(, "key": ")" + wrong_last + R"("})",
      body + R"(, "key": ")" + kKey.substr(0, 32) + R"("})",
      body + R"(, "key": ")" + kKey + R"(0"})",
      body + R"(, "key": ")" + kKey + R"(\u0000"})",
      body + R"(, "key": "3F9A)" + kKey.substr(4) + R"("})",
      // Without the key, a caller learns nothing about the rest of its message either.
      R"({"args": 5, "key": "guess"})",
  };
  // A set keeps equal texts once, so comparing it with a single-element set proves that no wrong
  // key is told apart from another.
  std::set<std::string> rejections;
  for (const std::string& text : cases) {
    auto result = decode_call(text, kKey);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().message.find(kKey.substr(0, 8)), std::string::npos);
    rejections.insert(result.error().message);
  }
  EXPECT_EQ(rejections, std::set<std::string>{"call refused: invalid key"});

  // The same body with the right key is accepted, so the refusals above are due to the key alone.
  EXPECT_TRUE(decode_call(body + R"(, "key": ")" + kKey + R"("})", kKey));
  // A bridge whose key could not be drawn admits nothing, an empty key included.
  EXPECT_FALSE(decode_call(body + R"(, "key": ""})", ""));
}

TEST(DecodeCall, BoundsSizeAndNestingBeforeParsing) {
  const std::string valid = call_text(R"("cmd": "plugin:window|title")");
  // Trailing spaces are legal JSON, so the message stays valid while filling exactly
  // kMaxCallBytes. One more space then fails on size alone.
  const std::string padding(kMaxCallBytes - valid.size(), ' ');
  EXPECT_TRUE(decode_call(valid + padding, kKey));
  auto huge = decode_call(valid + padding + " ", kKey);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message, "payload too large");

  // The outer object and "args" take two levels; this fills the rest exactly.
  auto deepest = decode_call(
      call_text(R"("cmd": "c", "args": {"a": )" + nested_arrays(kMaxCallDepth - 2) + "}"), kKey);
  ASSERT_TRUE(deepest) << deepest.error().message;
  EXPECT_FALSE(deepest->args.dump().empty());

  // The first text is one level too deep: two outer levels plus kMaxCallDepth - 1 arrays. The last
  // two never close their brackets, yet are reported as too deep and not as bad JSON, so depth is
  // measured before the parser runs. The last one is exactly kMaxCallBytes long and therefore
  // passes the size check.
  for (const std::string& text :
       {call_text(R"("cmd": "c", "args": {"a": )" + nested_arrays(kMaxCallDepth - 1) + "}"),
        call_text(R"("cmd": "c", "args": {"a": )" + nested_arrays(100000) + "}"),
        std::string(100000, '['), std::string(kMaxCallBytes, '{')}) {
    auto deep = decode_call(text, kKey);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "payload nested too deeply");
  }

  // Brackets inside strings, escaped quotes included, are text and do not count.
  const std::string brackets = std::string(100000, '[') + "\\\"" + std::string(100000, '{');
  auto in_string =
      decode_call(call_text(R"("cmd": "c", "args": {"s": ")" + brackets + "\"}"), kKey);
  ASSERT_TRUE(in_string) << in_string.error().message;
  // 100000 brackets, one quote and 100000 braces; the backslash that escapes the quote is gone
  // after decoding.
  EXPECT_EQ(in_string->args["s"].get<std::string>().size(), 200001u);
}

TEST(RandomKey, Is64LowerCaseHexDigitsAndDiffersEachTime) {
  const std::string first = random_key();
  const std::string second = random_key();
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace orvane::shell
