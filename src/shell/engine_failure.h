#pragma once

#include <string>
#include <string_view>

namespace orvane::shell {

// Why the web view's engine cannot start. What the user can do differs with each: install the
// runtime, install the program again, mend the folder's rights, or end the other session
// that holds the profile.
enum class EngineTrouble {
  runtime_missing,  // no runtime of the engine is installed
  loader_damaged,   // the engine's loader, shipped beside the program, is missing or damaged
  profile_denied,   // the browsing profile's folder cannot be created or written
  profile_in_use,   // another session uses the browsing profile with other settings
  failed,           // anything else, named by its code
};

// Where the engine's runtime is offered, which the message for a missing runtime names.
inline constexpr std::string_view RUNTIME_DOWNLOAD =
    "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

// The words of the message that tells the user `product` cannot start its web view. `code` is
// the system's error, as text, which every message but the missing runtime's names.
std::string engine_failure_message(std::string_view product, EngineTrouble trouble,
                                   std::string_view code);

}  // namespace orvane::shell
