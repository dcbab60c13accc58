#include "config/pages.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "config/service.h"
#include "shell/encoding.h"
#include "shell/url.h"
#include "shell/web_content.h"

namespace orvane {
namespace {

std::optional<std::string> decompress(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string page;
  std::array<std::uint8_t, 4096> chunk;
  const std::uint8_t* next_in = stored.data();
  std::size_t available_in = stored.size();
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    const std::size_t produced = chunk.size() - available_out;
    // Checked before appending, so a stream that expands without end costs no more memory
    // than the limit.
    if (produced > EmbeddedPageTable::MAX_PAGE_SIZE - page.size()) return std::nullopt;
    page.append(reinterpret_cast<const char*>(chunk.data()), produced);
    switch (result) {
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the stored page is not what the build wrote.
        if (available_in != 0) return std::nullopt;
        return page;
      default:  // an error, or a stream cut short although all input has been given
        return std::nullopt;
    }
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" that does not start two hex digits stays as it is, as browsers decode URLs.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return bytes;
}

bool is_html_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool starts_with_ignoring_case(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_prefix[i]) return false;
  }
  return true;
}

// The document type declaration and the opening tags by which browsers recognise HTML in an
// unlabelled body; the name must end there, so "<pre" or "<article" is not "<p" or "<a".
bool looks_like_html(std::string_view body) {
  static constexpr std::string_view OPENINGS[] = {
      "<!doctype html", "<html",  "<head", "<body",  "<script", "<iframe", "<h1", "<div",
      "<font",          "<table", "<a",    "<style", "<title",  "<b",      "<br", "<p"};
  std::size_t start = 0;
  while (start < body.size() && is_html_space(body[start])) ++start;
  body.remove_prefix(start);
  for (std::string_view opening : OPENINGS) {
    if (!starts_with_ignoring_case(body, opening) || body.size() == opening.size()) continue;
    const char after = body[opening.size()];
    if (after == '>' || is_html_space(after)) return true;
  }
  return false;
}

shell::LocalResponse server_error() {
  shell::LocalResponse response;
  response.status = 500;
  response.headers = {{"Content-Type", "text/plain"}};
  response.body = "The built-in page could not be read.";
  return response;
}

// The query parameter of a stand-in page that names the address it waits for.
constexpr std::string_view WAITING_FOR = "to";

// Every byte but the unreserved characters encoded, so that the address stays one parameter
// value whatever it holds.
std::string percent_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += HEX[byte >> 4];
      encoded += HEX[byte & 0xF];
    }
  }
  return encoded;
}

}  // namespace

EmbeddedPageTable::EmbeddedPageTable(const generated::EmbeddedBlob* blobs, std::size_t count) {
  entries_.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    entries_.push_back({blobs[i].key, {blobs[i].data, blobs[i].size}});
}

const EmbeddedPageTable& EmbeddedPageTable::built_in() {
  static const EmbeddedPageTable table(generated::pages, generated::pages_count);
  return table;
}

std::optional<std::span<const std::uint8_t>> EmbeddedPageTable::stored(std::string_view key) const {
  for (const Entry& entry : entries_)
    if (entry.key == key) return entry.stored;
  return std::nullopt;
}

std::optional<std::string> EmbeddedPageTable::page(std::string_view key) const {
  const auto bytes = stored(key);
  if (!bytes) return std::nullopt;
  return decompress(*bytes);
}

std::optional<std::string> with_retry_address(std::string page, std::string_view address) {
  const auto at = page.find(RETRY_ADDRESS);
  if (at == std::string::npos || page.find(RETRY_ADDRESS, at + 1) != std::string::npos)
    return std::nullopt;
  page.replace(at, RETRY_ADDRESS.size(), shell::attribute_script_text(address));
  return page;
}

std::string offline_page_waiting_for(std::string_view service_address) {
  return "offline.html?" + std::string(WAITING_FOR) + "=" + percent_encode(service_address);
}

std::string retry_address_of(std::string_view request_url) {
  const auto query_at = request_url.find('?');
  if (query_at == std::string_view::npos) return std::string(APP_URL);
  std::string_view query = request_url.substr(query_at + 1);
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
    if (!pair.starts_with(WAITING_FOR) || pair.substr(WAITING_FOR.size(), 1) != "=") continue;
    // Whoever can reach the built-in pages could have written this address: only the service's,
    // in the one form the program itself gives it, is ever a place the page sends the window.
    auto url = shell::parse_url(percent_decode(pair.substr(WAITING_FOR.size() + 1)));
    if (!url || !shell::is_service_document(*url, APP_HOST) || url->port ||
        !url->username.empty() || !url->password.empty())
      break;
    return url->serialize();
  }
  return std::string(APP_URL);
}

std::string local_page_path(std::string_view request_url) {
  std::string_view path = request_url.substr(0, request_url.find_first_of("?#"));
  // Only the origin itself is removed: "orvane://localhostile/x" names another origin and is
  // taken whole, as a path that matches no page.
  if (path.starts_with(LOCAL_ORIGIN) &&
      (path.size() == LOCAL_ORIGIN.size() || path[LOCAL_ORIGIN.size()] == '/'))
    path.remove_prefix(LOCAL_ORIGIN.size());
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = shell::repair_utf8(percent_decode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

shell::LocalResponse serve_local_page(std::string_view request_url,
                                      const EmbeddedPageTable& pages) {
  try {
    const std::string path = local_page_path(request_url);
    std::optional<std::string> body;
    for (const std::string& key :
         {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")})
      if ((body = pages.page(key))) break;
    if (!body) return server_error();
    if (body->find(RETRY_ADDRESS) != std::string::npos) {
      body = with_retry_address(std::move(*body), retry_address_of(request_url));
      if (!body) return server_error();
    }

    std::string type = path.ends_with(".svg")   ? "image/svg+xml"
                       : looks_like_html(*body) ? "text/html"
                                                : "text/plain";
    shell::LocalResponse response;
    response.status = 200;
    response.headers = {{"Content-Type", std::move(type)},
                        {"Access-Control-Allow-Origin", std::string(LOCAL_ORIGIN)}};
    response.body = std::move(*body);
    return response;
  } catch (...) {
    // Out of memory: an answer that needs no allocation of its own.
    shell::LocalResponse response;
    response.status = 500;
    return response;
  }
}

shell::LocalResponse serve_local_page(std::string_view request_url) {
  return serve_local_page(request_url, EmbeddedPageTable::built_in());
}

}  // namespace orvane
