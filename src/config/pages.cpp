#include "config/pages.h"

namespace orvane {

shell::LocalResponse serve_local_page(std::string_view) {
  return {500, {}, {}};
}

}  // namespace orvane
