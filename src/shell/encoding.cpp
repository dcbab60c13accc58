#include "shell/encoding.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace orvane::shell {

namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// Iterative, with one backtracking point for the latest "*": a hostile pattern or text cannot
// make it recurse, and the work stays within the product of the two lengths.
bool matches_wildcards(std::string_view pattern, std::string_view text, Wildcards how) {
  constexpr auto npos = std::string_view::npos;
  const auto same = [&](char a, char b) {
    return how.ignore_case ? ascii_lower(a) == ascii_lower(b) : a == b;
  };
  std::size_t p = 0, t = 0, star = npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() &&
               ((how.question_mark && pattern[p] == '?') || same(pattern[p], text[t]))) {
      ++p;
      ++t;
    } else if (star != npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length;
    std::uint32_t code_point;
    // The smallest code point that needs this many bytes. C0 80 decodes to 0, which is below 0x80,
    // and is refused as overlong.
    std::uint32_t minimum;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code_point = lead & 0x1F;
      minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code_point = lead & 0x0F;
      minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code_point = lead & 0x07;
      minimum = 0x10000;
    } else {
      return false;
    }
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code_point = (code_point << 6) | (next & 0x3F);
    }
    if (code_point < minimum || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

std::string repair_utf8(std::string_view bytes) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text += bytes[i++];
      continue;
    }
    std::size_t needed = 0;
    // Bounds for the next byte. Some lead bytes narrow them for the second byte only, which shuts
    // out overlong forms, surrogates and values past U+10FFFF without decoding.
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      if (lead == 0xE0) lower = 0xA0;
      if (lead == 0xED) upper = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      if (lead == 0xF0) lower = 0x90;
      if (lead == 0xF4) upper = 0x8F;
    } else {
      text += REPLACEMENT;
      ++i;
      continue;
    }
    // Counts the lead and the bytes accepted after it, so it is at least 1 and the loop always
    // advances. E2 82 41 stops at 2 and yields one replacement, then "A". ED A0 80 stops at 1, and
    // its two leftover bytes are replaced one by one, three in all.
    std::size_t length = 1;
    while (length <= needed && i + length < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + length]);
      if (next < lower || next > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++length;
    }
    if (length == needed + 1) {
      text.append(bytes.substr(i, length));
    } else {
      // The byte that broke the sequence is looked at again as a lead byte of its own.
      text += REPLACEMENT;
    }
    i += length;
  }
  return text;
}

std::string script_string(std::string_view text) {
  // A JSON string is a script string literal. Repaired by the one rule of this file first, so the
  // JSON writer never meets bytes it would have to drop or replace by a rule of its own.
  return nlohmann::json(repair_utf8(text)).dump(-1, ' ', true);
}

namespace {

// Apostrophe and ampersand are absent because they need escaping here. The percent sign passes, so
// existing percent escapes are not escaped twice.
bool is_url_punctuation(char c) {
  return std::string_view("-._~:/?#[]@!$()*+,;=%").find(c) != std::string_view::npos;
}

}  // namespace

std::string attribute_script_text(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Unsigned, so that the shifts below give an index from 0 to 15. An apostrophe becomes \x27,
    // and the bytes C3 A9 become %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        is_url_punctuation(c)) {
      out += c;
    } else if (c == '&') {
      out += "&amp;";
    } else if (byte >= 0x80) {
      (out += '%') += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    } else {
      (out += "\\x") += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    }
  }
  return out;
}

}  // namespace orvane::shell
