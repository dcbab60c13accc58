/*
 * Checks the conversions that stand between arbitrary bytes and a page: UTF-8 validation and
 * repair, a script string literal, and script text inside an HTML attribute. They are held to one
 * another: repaired text must pass is_valid_utf8, and a script literal must parse back to what
 * repair_utf8 gives.
 */
#include "shell/encoding.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace orvane::shell {
namespace {

TEST(Utf8, AcceptsWellFormedTextOnly) {
  for (const char* good :
       {"", "ascii", "d\xc3\xa9j\xc3\xa0", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf"})
    EXPECT_TRUE(is_valid_utf8(good)) << good;
  // Stray and cut-off bytes, overlong forms, a surrogate, and the first value past U+10FFFF; the
  // last good case above is U+10FFFF itself.
  for (const char* bad : {"\xff", "\x80", "\xc3", "\xc0\x80", "\xe0\x80\xaf", "\xed\xa0\x80",
                          "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "a\xc3(b"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

TEST(Utf8, RepairReplacesEachIllFormedSubsequenceOnce) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"d\xc3\xa9j\xc3\xa0 \xf0\x9f\x98\x80", "d\xc3\xa9j\xc3\xa0 \xf0\x9f\x98\x80"},
      {"a\xff"
       "b",
       "a\ufffd"
       "b"},
      // A sequence cut short is one replacement, and the byte that cut it is read again.
      {"\xe2\x82", "\ufffd"},
      {"\xe2\x82(", "\ufffd("},
      {"\xf0\x9f\x98", "\ufffd"},
      // Overlong forms, surrogates and code points past U+10FFFF: one replacement a byte.
      {"\xc0\xaf", "\ufffd\ufffd"},
      {"\xe0\x80\xaf", "\ufffd\ufffd\ufffd"},
      {"\xed\xa0\x80", "\ufffd\ufffd\ufffd"},
      {"\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd"},
      {std::string("nul\0kept", 9), std::string("nul\0kept", 9)},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(repair_utf8(bytes), text) << bytes;
    EXPECT_TRUE(is_valid_utf8(repair_utf8(bytes))) << bytes;
  }
}

TEST(ScriptString, IsOneAsciiLiteralThatReadsBackAsTheRepairedText) {
  for (const std::string& text : std::vector<std::string>{
           "", "plain", "quote\" back\\slash", "</script><script>alert(1)</script>",
           "line\nbreak\r\u2028\u2029end", "caf\xc3\xa9 \xf0\x9f\x98\x80", "bad\xff",
           std::string("nul\0x", 5)}) {
    const std::string literal = script_string(text);
    ASSERT_GE(literal.size(), 2u);
    EXPECT_EQ(literal.front(), '"');
    EXPECT_EQ(literal.back(), '"');
    // Printable ASCII only, so line breaks, U+2028, accents and the null byte have to appear as
    // escapes.
    for (const char c : literal) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << literal;
    EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), repair_utf8(text));
  }
}

TEST(AttributeScriptText, CanEndNeitherTheStringNorTheAttribute) {
  // The browser decodes entities before the script is read, so a&quot;b left alone would turn into
  // a quote that ends the string; its ampersand is therefore escaped. Characters special to the
  // script become \x escapes, and é becomes its two UTF-8 bytes in percent form.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://orvane.example/app/matters?x=1#y", "https://orvane.example/app/matters?x=1#y"},
      {"a'b", "a\\x27b"},
      {"a\"b", "a\\x22b"},
      {"a\\b", "a\\x5Cb"},
      {"</button><script>", "\\x3C/button\\x3E\\x3Cscript\\x3E"},
      {"a&quot;b", "a&amp;quot;b"},
      {"line\nbreak", "line\\x0Abreak"},
      {"caf\xc3\xa9", "caf%C3%A9"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(attribute_script_text(text), encoded) << text;
}

}  // namespace
}  // namespace orvane::shell
