#pragma once

#include <string>
#include <string_view>

namespace orvane::shell {

// The body of a desktop notification as text that no notification service reads as markup. Many
// services take the body as markup, where a file's name such as "<a href=...>.pdf" would become a
// link; angle brackets are shown as the single guillemets that look most like them. Text that is
// not UTF-8 is made so. The other characters stay: without a tag, an entity only shows text.
std::string without_markup(std::string_view text);

}  // namespace orvane::shell
