#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/embedded_blob.h"
#include "shell/app.h"

namespace orvane {

// The origin under which the shell serves the built-in pages.
inline constexpr std::string_view LOCAL_ORIGIN = shell::LOCAL_ORIGIN;

// The built-in pages: each key ("/offline.html") names a page stored as a Brotli stream. The
// table only views bytes that outlive it; it never copies or caches a page.
class EmbeddedPageTable {
 public:
  struct Entry {
    std::string_view key;
    std::span<const std::uint8_t> stored;
  };

  EmbeddedPageTable() = default;
  explicit EmbeddedPageTable(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  EmbeddedPageTable(const generated::EmbeddedBlob* blobs, std::size_t count);

  // The pages compiled into the program.
  static const EmbeddedPageTable& built_in();

  // The stored bytes under exactly this key, if any.
  std::optional<std::span<const std::uint8_t>> stored(std::string_view key) const;

  // The page under this key, decompressed. Empty when the key is absent or its stream is
  // damaged, truncated, followed by stray bytes or larger than MAX_PAGE_SIZE.
  std::optional<std::string> page(std::string_view key) const;

  // A stored stream may come from a damaged or hostile build; no page is allowed to grow past
  // this when it is decompressed.
  static constexpr std::size_t MAX_PAGE_SIZE = 1 << 20;

 private:
  std::vector<Entry> entries_;
};

// Where a stand-in page's button sends the user: the page carries this placeholder once, in a
// script string inside an HTML attribute, and is served only with an address put in its place.
inline constexpr std::string_view RETRY_ADDRESS = "{{retry_address}}";

// `page` with `address` in place of its one RETRY_ADDRESS, encoded for where it stands; nothing
// when the page does not carry the placeholder exactly once.
std::optional<std::string> with_retry_address(std::string page, std::string_view address);

// The built-in offline page (a path among the built-in pages) that stands in for an address of
// the service when the service cannot be reached at start-up: its button, and the window by
// itself once it can, go to that address.
std::string offline_page_waiting_for(std::string_view service_address);

// The address of the service that a stand-in page requested as `request_url` goes back to: the
// one that offline_page_waiting_for put in it, when it is an address of the service as the
// program writes them, and APP_URL otherwise.
std::string retry_address_of(std::string_view request_url);

// Answers a request of the local-content origin from the built-in pages. A stand-in page served
// this way sends its button to retry_address_of the request.
shell::LocalResponse serve_local_page(std::string_view request_url);

// The same answer from any table of pages. Never throws and never touches the file system.
shell::LocalResponse serve_local_page(std::string_view request_url, const EmbeddedPageTable& pages);

// The path that a request URL names, as the table is searched with it: query and fragment
// cut, the origin removed, one trailing "/" dropped, percent-decoded, invalid UTF-8 replaced
// by U+FFFD, and one leading "/" dropped ("index.html" for the root).
std::string local_page_path(std::string_view request_url);

}  // namespace orvane
