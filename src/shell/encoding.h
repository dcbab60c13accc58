#pragma once

// Text that the program writes into pages and scripts, and text from outside made into UTF-8.
// Whatever reaches a page as code or markup is encoded here, and only here.

#include <string>
#include <string_view>

namespace orvane::shell {

// Whether `a` and `b` are the same text but for the case of ASCII letters: how schemes, host
// names and key names compare. Other bytes must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Whether `text` matches `pattern`, where "*" stands for any run of characters and, with
// `question_mark`, "?" for any one; with `ignore_case`, ASCII letters match whatever their case.
struct Wildcards {
  bool question_mark = false;
  bool ignore_case = false;
};
bool matches_wildcards(std::string_view pattern, std::string_view text, Wildcards how = {});

// Whether `text` is well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// `bytes` as UTF-8, each maximal ill-formed subsequence replaced by one U+FFFD, as a browser's
// decoder does. Well-formed text comes back unchanged.
std::string repair_utf8(std::string_view bytes);

// `text` as a script string literal in double quotes, safe anywhere an expression goes. Every
// character past ASCII is escaped, so not even the line separators that older engines reject as
// line ends can end it; text that is not UTF-8 is repaired first.
std::string script_string(std::string_view text);

// `text` as the inside of a script string literal in single quotes that stands in an HTML
// attribute in double quotes, as in onclick="f('...')". Whatever the text holds, it can end
// neither the string nor the attribute: quotes, backslashes, angle brackets and controls become
// script escapes, "&" a character reference, and bytes past ASCII percent escapes, which suits
// the addresses it is meant for.
std::string attribute_script_text(std::string_view text);

}  // namespace orvane::shell
