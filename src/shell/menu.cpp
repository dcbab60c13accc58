#include "shell/menu.h"

namespace orvane::shell {

const StandardItemTraits& standard_item_traits(StandardItem kind) {
  static const StandardItemTraits about{StandardItem::about, "&About", "", true};
  (void)kind;
  return about;
}

std::optional<Accelerator> parse_accelerator(std::string_view) {
  return std::nullopt;
}

}  // namespace orvane::shell
