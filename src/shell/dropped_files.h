#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::shell {

// Files dropped onto the service's page from another program. The engine hands the page only
// their addresses (the fix of CVE-2025-13947 took the files away), so the program reads the
// files the user dropped and gives them to the page's drop, as a browser does. Only a drop from
// another program counts: a page can put any address in its own drag.

// The window's side sends the dropped files to the page's web process in this message, once for
// every drop onto the page (an empty list for a drop with nothing to give).
inline constexpr const char* DROPPED_FILES_MESSAGE = "orvane-dropped-files";
// What one drop may carry; what is beyond is left out, as too much to read at once.
inline constexpr std::size_t DROP_MAX_FILES = 64;
inline constexpr std::size_t DROP_MAX_BYTES = 256u * 1024 * 1024;

// The local file a dropped address names: a file: address without a host (or "localhost"), of an
// absolute path, percent-decoded into the path's own bytes (a file's name need not be UTF-8);
// nothing for any other address.
std::optional<std::string> dropped_file_path(std::string_view uri);

// Whether a drop's files go to the page at all: dropped from another program (not a drag that
// began in this program, the page's own included) onto the service's own page in the main window.
bool takes_dropped_files(bool from_another_program, bool main_window, bool service_page);

// A script whose value is the function that the web process gives each drop's files to, as
// [{name, type, bytes}]; it makes them the files of the page's next drop, of the drop event or of
// the file field it lands on, if that drop comes at once. A drop of the page's own, or on a frame,
// is left as it is.
std::string dropped_files_script();

}  // namespace orvane::shell
