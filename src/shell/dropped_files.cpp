#include "shell/dropped_files.h"

#include "shell/encoding.h"
#include "shell/url.h"

namespace orvane::shell {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A path's bytes, whatever they are: file names need not be UTF-8.
std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

std::optional<std::string> dropped_file_path(std::string_view uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size() || !equals_ignoring_ascii_case(uri.substr(0, 7), scheme))
    return std::nullopt;
  std::string_view rest = uri.substr(scheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && !equals_ignoring_ascii_case(host, "localhost")) return std::nullopt;
  std::string_view path = rest.substr(slash);
  // A query or fragment is no part of a file's name.
  if (path.find_first_of("?#") != std::string_view::npos) return std::nullopt;
  const auto decoded = percent_decoded(path);
  if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
  // A path from the root; two slashes would name another machine's share on some systems.
  if (decoded->size() < 2 || (*decoded)[0] != '/' || (*decoded)[1] == '/') return std::nullopt;
  if (decoded->back() == '/') return std::nullopt;
  // "." and ".." are folders, never a file the user picked.
  std::string_view rest_of_path(*decoded);
  while (!rest_of_path.empty()) {
    rest_of_path.remove_prefix(1);
    const std::string_view part = rest_of_path.substr(0, rest_of_path.find('/'));
    if (part == "." || part == "..") return std::nullopt;
    rest_of_path.remove_prefix(part.size());
  }
  return decoded;
}

bool takes_dropped_files(bool from_another_program, bool main_window, bool service_page) {
  return from_another_program && main_window && service_page;
}

std::string dropped_files_script() {
  // Given to the page's main frame only; the page's own drags, and drops on frames, never reach
  // its listener with files waiting. The files wait for the very next drop, and not long.
  return R"JS((function () {
  'use strict';
  let waiting = null;
  const receive = (files) => {
    waiting = files && files.length ? { files, at: Date.now() } : null;
  };
  addEventListener('drop', (event) => {
    const dropped = waiting;
    waiting = null;
    if (!dropped || !event.isTrusted || Date.now() - dropped.at > 5000) return;
    const transfer = new DataTransfer();
    for (const f of dropped.files)
      transfer.items.add(new File([f.bytes], f.name, { type: f.type }));
    event.stopImmediatePropagation();
    event.preventDefault();
    const target = event.target;
    if (target instanceof HTMLInputElement && target.type === 'file') {
      if (target.disabled) return;
      let files = transfer.files;
      if (!target.multiple && files.length > 1) {
        const one = new DataTransfer();
        one.items.add(files[0]);
        files = one.files;
      }
      target.files = files;
      target.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
      target.dispatchEvent(new Event('change', { bubbles: true }));
      return;
    }
    target.dispatchEvent(new DragEvent('drop', {
      bubbles: true, cancelable: true, composed: true, dataTransfer: transfer,
      clientX: event.clientX, clientY: event.clientY, screenX: event.screenX,
      screenY: event.screenY, ctrlKey: event.ctrlKey, shiftKey: event.shiftKey,
      altKey: event.altKey, metaKey: event.metaKey,
    }));
  }, true);
  return receive;
})())JS";
}

}  // namespace orvane::shell
