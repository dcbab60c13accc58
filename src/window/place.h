#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace orvane {

// The "place" facility: remembers which page of the service the main window shows, so that a
// run that ends without a clean quit (a crash, a kill, a power cut) is followed by a start on
// that page instead of the application's home. The place lives in PLACE_FILE_NAME beside the
// window-state file:
//   on_app_start     reads the file, before any window exists;
//   on_page_address  remembers a new address of the main window's page and writes it, at most
//                    once a second (a later address waits for the interval to pass);
//   on_app_exit      writes the place with the clean-exit mark, after the event loop has ended.
// Failures to read or write are dropped: the worst outcome is a start on the home page.
inline constexpr std::string_view PLACE_PLUGIN = "place";
inline constexpr std::string_view PLACE_FILE_NAME = ".place.json";
// Far more than an address and a mark ever take; a larger file is not one of ours.
inline constexpr std::size_t MAX_PLACE_FILE_BYTES = 64 * 1024;

struct StoredPlace {
  std::string address;
  bool clean_exit = false;
  bool operator==(const StoredPlace&) const = default;
};

std::string format_place(const StoredPlace& place);
// Nothing when the text is not a place as format_place writes it.
std::optional<StoredPlace> parse_place(std::string_view text);

// The address as the window may come back to it: an https address of the service on its standard
// port, without credentials, as the URL parser serialises it. Nothing for any other address.
std::optional<std::string> restorable_address(std::string_view address);

// The address that the next start opens from the stored file's text, if any: only after a run
// that ended without the clean-exit mark, and only a restorable address.
std::optional<std::string> place_to_restore(std::string_view stored_text);

std::unique_ptr<shell::Plugin> make_place_plugin();

// The place that this start comes back to, as read when the application started; nothing when
// the facility is not registered or there is none.
std::optional<std::string> restored_place(shell::App& app);

}  // namespace orvane
