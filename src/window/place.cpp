#include "window/place.h"

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "config/service.h"
#include "platform/files.h"
#include "shell/main_thread.h"
#include "shell/url.h"
#include "window/navigation.h"
#include "window/window_state_file.h"

namespace orvane {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// A session that moves through pages quickly costs the disk one synced write a second at most.
constexpr auto WRITE_INTERVAL = std::chrono::seconds(1);

class PlacePlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return PLACE_PLUGIN; }

  void on_app_start(shell::App& app) override {
    shell::assert_main_thread();
    auto folder = window_state_folder(app);
    if (!folder) return;
    file_ = *folder / PLACE_FILE_NAME;
    auto text = platform::read_file(*file_, MAX_PLACE_FILE_BYTES);
    if (!text) return;
    restored_ = place_to_restore(*text);
    // A clean quit without a page of the service on screen keeps the place it had.
    if (auto stored = parse_place(*text))
      if (auto address = restorable_address(stored->address)) latest_ = written_ = *address;
  }

  void on_page_address(shell::App& app, shell::Window& window, std::string_view url) override {
    shell::assert_main_thread();
    if (window.label() != MAIN_WINDOW) return;
    // The program's own pages and the pages of other sites are never a place to come back to;
    // the place the window had before them stays.
    auto address = restorable_address(url);
    if (!address || !file_ || quitting_) return;
    latest_ = std::move(*address);
    if (waiting_ || latest_ == written_) return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_write_ - Clock::now());
    if (wait.count() <= 0) return write_latest();
    waiting_ = true;
    app.run_later(wait, [this](shell::App&) {
      waiting_ = false;
      if (!quitting_ && latest_ != written_) write_latest();
    });
  }

  void on_app_exit(shell::App&) override {
    shell::assert_main_thread();
    if (!file_ || quitting_) return;
    quitting_ = true;
    write({latest_, true});
  }

  // Without the clean-exit mark, as after a crash: the next start comes back to the page. An
  // address that still waits for its interval is written now.
  void on_app_interrupted(shell::App&) override {
    shell::assert_main_thread();
    if (!file_ || quitting_) return;
    quitting_ = true;
    if (!latest_.empty() && latest_ != written_) write({latest_, false});
  }

  std::optional<std::string> restored() const { return restored_; }

 private:
  void write_latest() {
    write({latest_, false});
    written_ = latest_;
    next_write_ = Clock::now() + WRITE_INTERVAL;
  }

  // A place that cannot be written costs only the way back after a crash.
  void write(const StoredPlace& place) {
    std::error_code error;
    std::filesystem::create_directories(file_->parent_path(), error);
    if (error) return;
    (void)platform::replace_file(*file_, format_place(place));
  }

  std::optional<std::filesystem::path> file_;
  std::string latest_;   // the place the main window shows
  std::string written_;  // the place the file holds
  Clock::time_point next_write_{};
  bool waiting_ = false;
  bool quitting_ = false;
  std::optional<std::string> restored_;
};

}  // namespace

std::string format_place(const StoredPlace& place) {
  return json{{"address", place.address}, {"clean_exit", place.clean_exit}}.dump(2) + "\n";
}

std::optional<StoredPlace> parse_place(std::string_view text) {
  // The file may hold anything at all: a parse error is an answer here, never an exception.
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  auto address = parsed.find("address");
  auto clean = parsed.find("clean_exit");
  if (address == parsed.end() || !address->is_string()) return std::nullopt;
  if (clean == parsed.end() || !clean->is_boolean()) return std::nullopt;
  return StoredPlace{address->get<std::string>(), clean->get<bool>()};
}

std::optional<std::string> restorable_address(std::string_view address) {
  // The stored text is read again as the web view would read it: whatever the file says, only
  // the service's own pages can come out of it.
  auto url = shell::parse_url(address);
  if (!url || !is_service_url(*url) || url->port || !url->username.empty() ||
      !url->password.empty() || url->path.empty() || url->path.front() != '/')
    return std::nullopt;
  return url->serialize();
}

std::optional<std::string> place_to_restore(std::string_view stored_text) {
  auto place = parse_place(stored_text);
  if (!place || place->clean_exit) return std::nullopt;
  return restorable_address(place->address);
}

std::unique_ptr<shell::Plugin> make_place_plugin() {
  return std::make_unique<PlacePlugin>();
}

std::optional<std::string> restored_place(shell::App& app) {
  // Another facility could take the name; only ours answers.
  auto* facility = dynamic_cast<PlacePlugin*>(app.plugin(PLACE_PLUGIN));
  return facility ? facility->restored() : std::nullopt;
}

}  // namespace orvane
