/*
 * Implements test doubles for a web view, a window and an application, which keep what they are
 * asked in plain containers that a test reads back. Most operations that can be made to fail test
 * their failure switch first, so a refused call leaves neither a record nor a state change. The
 * application owns its windows in a map keyed by label. Dialogs answer before the call returns,
 * while delayed tasks and reachability checks queue until the test releases them, which lets it
 * look at the state in between.
 */
#include "fake_shell.h"

#include <algorithm>

#include "config/service.h"

namespace orvane::testing {

using shell::make_error;
using shell::Result;

Result<void> FakeWebView::load(const shell::StartAddress& address) {
  if (fail) return make_error("load refused");
  loads.push_back(address);
  // current_url() reports this value, so a refused load leaves the earlier address in place.
  url = address.value;
  return {};
}

Result<void> FakeWebView::evaluate_script(std::string_view script) {
  if (fail) return make_error("evaluation failed");
  scripts.emplace_back(script);
  return {};
}

Result<void> FakeWebView::set_zoom(double factor) {
  if (fail) return make_error("zoom refused");
  zooms.push_back(factor);
  return {};
}

Result<void> FakeWebView::reload() {
  if (fail) return make_error("reload refused");
  page_commands.emplace_back("reload");
  return {};
}

// The web view fills its window below a menu bar 24 pixels high.
Result<shell::PhysicalPosition> FakeWebView::position() const {
  if (fail) return make_error("no position");
  return shell::PhysicalPosition{0, 24};
}

Result<shell::PhysicalSize> FakeWebView::size() const {
  if (fail) return make_error("no size");
  // The height is the window's default 900 less the 24 pixels of the menu bar. It is fixed and
  // does not follow a later set_inner_size.
  return shell::PhysicalSize{1440, 876};
}

Result<void> FakeWebView::find_in_page() {
  if (fail) return make_error("no find bar");
  page_commands.emplace_back("find");
  return {};
}

Result<void> FakeWebView::print() {
  if (fail) return make_error("no printing");
  page_commands.emplace_back("print");
  return {};
}

// The entries are strings, so the comparison is by text and not by pointer. The name must match
// the method's exactly, such as "inner_size".
bool FakeWindow::fails(const char* name) const {
  return std::find(failing.begin(), failing.end(), name) != failing.end();
}

// The method's own name, turned into text, is the key looked up in `failing`. The third argument
// is pasted in as an expression and evaluated on each call, so a query sees the current state.
#define FAKE_QUERY(type, name, member)                    \
  Result<type> FakeWindow::name() const {                 \
    if (fails(#name)) return make_error(#name " failed"); \
    return member;                                        \
  }
// The inner and outer queries share `size` and `position`, so this window has no frame thickness
// to account for.
FAKE_QUERY(shell::PhysicalSize, inner_size, size)
FAKE_QUERY(shell::PhysicalPosition, outer_position, position)
FAKE_QUERY(bool, is_maximized, maximized)
FAKE_QUERY(bool, is_minimized, minimized)
FAKE_QUERY(bool, is_visible, visible)
FAKE_QUERY(bool, is_decorated, decorated)
FAKE_QUERY(bool, is_fullscreen, fullscreen)
FAKE_QUERY(bool, is_page_fullscreen, page_fullscreen)
FAKE_QUERY(std::vector<shell::Monitor>, available_monitors, monitors)
FAKE_QUERY(shell::PhysicalPosition, inner_position, position)
FAKE_QUERY(shell::PhysicalSize, outer_size, size)
FAKE_QUERY(double, scale_factor, 1.0)
FAKE_QUERY(bool, is_focused, focused)
FAKE_QUERY(bool, is_resizable, true)
FAKE_QUERY(bool, is_always_on_top, false)
FAKE_QUERY(std::optional<shell::Monitor>, current_monitor,
           monitors.empty() ? std::nullopt : std::optional<shell::Monitor>(monitors.front()))
FAKE_QUERY(std::optional<shell::Monitor>, primary_monitor,
           monitors.empty() ? std::nullopt : std::optional<shell::Monitor>(monitors.front()))
FAKE_QUERY(shell::PhysicalPosition, cursor_position, position)
FAKE_QUERY(std::string, theme, std::string("light"))
#undef FAKE_QUERY

#define FAKE_SETTER(name, param_type, body)               \
  Result<void> FakeWindow::name(param_type value) {       \
    if (fails(#name)) return make_error(#name " failed"); \
    calls.push_back(#name);                               \
    body;                                                 \
    return {};                                            \
  }
FAKE_SETTER(set_decorated, bool, decorated = value)
FAKE_SETTER(set_outer_position, shell::PhysicalPosition, position = value)
FAKE_SETTER(set_inner_size, shell::PhysicalSize, size = value)
FAKE_SETTER(set_fullscreen, bool, fullscreen = value)
#undef FAKE_SETTER

Result<void> FakeWindow::maximize() {
  if (fails("maximize")) return make_error("maximize failed");
  calls.push_back("maximize");
  // Only the flag changes; `size` keeps its value, so the restored size can still be read.
  maximized = true;
  return {};
}

Result<void> FakeWindow::close() {
  if (fails("close")) return make_error("close failed");
  // Closing is only recorded. The window stays in the application's map until remove_window takes
  // it out.
  calls.push_back("close");
  return {};
}

Result<void> FakeWindow::toggle_maximize() {
  if (fails("toggle_maximize")) return make_error("toggle_maximize failed");
  calls.push_back("toggle_maximize");
  maximized = !maximized;
  return {};
}

Result<void> FakeWindow::set_host_bar(std::optional<shell::HostBar> bar) {
  if (fails("set_host_bar")) return make_error("set_host_bar failed");
  calls.push_back("set_host_bar");
  host_bar = std::move(bar);
  return {};
}

Result<void> FakeWindow::show_and_focus() {
  if (fails("show_and_focus")) return make_error("show_and_focus failed");
  calls.push_back("show_and_focus");
  visible = focused = true;
  return {};
}

FakeApp::FakeApp() {
  // The values are matched by position, so their order must follow the order of the package's
  // fields.
  config_.package = {std::string(PRODUCT_NAME), std::string(VERSION), std::string(AUTHORS),
                     std::string(DESCRIPTION), std::string(PACKAGE_NAME)};
  config_.identifier = std::string(IDENTIFIER);
  config_.copyright = std::string(COPYRIGHT);
}

shell::Window* FakeApp::window(std::string_view label) {
  // Recorded before the search, so a lookup that finds nothing counts too.
  window_lookups.emplace_back(label);
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

Result<shell::Window*> FakeApp::create_window(shell::WindowSpec spec) {
  if (create_window_fails) return make_error("cannot create window");
  // The label is used before the spec is moved from on the next line. A label already in use
  // replaces the earlier window instead of failing.
  FakeWindow& created = add_window(spec.label);
  created.spec = std::move(spec);
  return static_cast<shell::Window*>(&created);
}

Result<void> FakeApp::set_menu(std::vector<shell::MenuEntry> menu) {
  menu_bar = std::move(menu);
  return {};
}

Result<void> FakeApp::open_url(std::string_view url) {
  // Recorded even when the opener then fails, so a test can see the attempt.
  opened_urls.emplace_back(url);
  if (opener_fails) return make_error("no default application");
  return {};
}

std::optional<std::filesystem::path> FakeApp::user_folder(shell::UserFolder folder) const {
  auto it = folders.find(folder);
  if (it == folders.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> FakeApp::window_labels() const {
  std::vector<std::string> labels;
  // The map is sorted, so labels come in alphabetical order and not in order of creation.
  for (const auto& [label, window] : windows) labels.push_back(label);
  return labels;
}

void FakeApp::show_message(shell::Window*, shell::MessageDialogSpec spec,
                           std::function<void(std::string)> done) {
  messages.push_back(std::move(spec));
  // The callback runs before this method returns, so callers must be ready for the answer at once.
  done(message_answer);
}

void FakeApp::show_file_dialog(shell::Window*, shell::FileDialogSpec spec,
                               std::function<void(std::optional<std::vector<std::string>>)> done) {
  file_dialogs.push_back(std::move(spec));
  // With no answer set the callback receives nullopt; an answer that is set serves every later
  // dialog too.
  done(file_dialog_answer);
}

Result<void> FakeApp::reveal_item(const std::filesystem::path& path) {
  revealed.push_back(path);
  return {};
}

void FakeApp::check_reachable(std::string_view host, std::uint16_t port,
                              std::chrono::milliseconds timeout,
                              std::function<void(shell::App&, bool)> done) {
  // The host is copied because the view may not outlive the call, while the check waits for
  // answer_reachability_checks.
  reachability_checks.push_back({std::string(host), port, timeout, std::move(done)});
}

void FakeApp::run_later_tasks() {
  // The queue is emptied before any task runs. A task that calls run_later then appends to the
  // fresh list rather than the one being looped over, and waits for the next call.
  auto tasks = std::move(later);
  later.clear();
  for (auto& [delay, task] : tasks) task(*this);
}

void FakeApp::answer_reachability_checks(bool reachable) {
  // Taken out first for the same reason: a check started from a callback stays pending. Two checks
  // waiting here both get the same answer.
  auto checks = std::move(reachability_checks);
  reachability_checks.clear();
  for (auto& check : checks) check.done(*this, reachable);
}

shell::Plugin* FakeApp::plugin(std::string_view name) {
  for (auto& p : plugins)
    if (p->name() == name) return p.get();
  return nullptr;
}

FakeWindow& FakeApp::add_window(const std::string& label) {
  auto& slot = windows[label];
  // Replacing an entry destroys the old window, so references to it dangle. Adding other labels
  // leaves existing windows where they are, since the map holds pointers.
  slot = std::make_unique<FakeWindow>(label);
  return *slot;
}

void FakeApp::remove_window(const std::string& label) {
  auto it = windows.find(label);
  // An unknown label is ignored; a known one destroys its window.
  if (it != windows.end()) windows.erase(it);
}

}  // namespace orvane::testing

// The program links against the shell's PNG decoder; unit tests never decode images.
namespace orvane::shell {
Result<Image> decode_png(const std::uint8_t*, std::size_t) {
  return make_error("no image decoder in unit tests");
}
}  // namespace orvane::shell
