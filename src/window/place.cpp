#include "window/place.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "config/service.h"
#include "platform/files.h"
#include "shell/url.h"
#include "window/navigation.h"
#include "window/window_state_file.h"

namespace orvane {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A session that moves through pages quickly costs the disk one synced write a second at most.
constexpr auto WRITE_INTERVAL = std::chrono::seconds(1);

// What the event loop and the writer share. The writer may outlive the facility: work still
// running when the loop ends is abandoned, so it holds this state and never the facility.
struct Shared {
  std::optional<std::filesystem::path> file;
  // Taken before `mutex` whenever both are held; held alone for the whole of a write, so that
  // the clean-exit mark is never overwritten by a writer that started before it.
  std::mutex file_mutex;
  std::mutex mutex;
  std::condition_variable wake;
  std::string latest;   // the place the main window shows
  std::string written;  // the place the file holds
  Clock::time_point next_write{};
  bool writing = false;
  bool quitting = false;
};

void write_place(const Shared& shared, const StoredPlace& place) {
  std::error_code error;
  std::filesystem::create_directories(shared.file->parent_path(), error);
  if (error) return;
  (void)platform::replace_file(*shared.file, format_place(place));
}

// Writes the latest place until the file holds it, waiting out the interval between writes.
void write_until_settled(Shared& shared) {
  for (;;) {
    std::unique_lock file(shared.file_mutex, std::defer_lock);
    std::unique_lock lock(shared.mutex);
    shared.wake.wait_until(lock, shared.next_write, [&] { return shared.quitting; });
    if (shared.quitting || shared.latest == shared.written) {
      shared.writing = false;
      return;
    }
    lock.unlock();
    file.lock();
    lock.lock();
    if (shared.quitting) {
      shared.writing = false;
      return;
    }
    const std::string address = shared.latest;
    lock.unlock();
    write_place(shared, {address, false});
    lock.lock();
    shared.written = address;
    shared.next_write = Clock::now() + WRITE_INTERVAL;
  }
}

class PlacePlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return PLACE_PLUGIN; }

  void on_app_start(shell::App& app) override {
    auto folder = window_state_folder(app);
    if (!folder) return;
    std::lock_guard lock(shared_->mutex);
    shared_->file = *folder / PLACE_FILE_NAME;
    auto text = platform::read_file(*shared_->file, MAX_PLACE_FILE_BYTES);
    if (!text) return;
    restored_ = place_to_restore(*text);
    // A clean quit without a page of the service on screen keeps the place it had.
    if (auto stored = parse_place(*text))
      if (auto address = restorable_address(stored->address))
        shared_->latest = shared_->written = *address;
  }

  void on_page_address(shell::App& app, shell::Window& window, std::string_view url) override {
    if (window.label() != MAIN_WINDOW) return;
    // The program's own pages and the pages of other sites are never a place to come back to;
    // the place the window had before them stays.
    auto address = restorable_address(url);
    if (!address) return;
    std::lock_guard lock(shared_->mutex);
    if (!shared_->file || shared_->quitting) return;
    shared_->latest = std::move(*address);
    if (shared_->writing || shared_->latest == shared_->written) return;
    shared_->writing = true;
    app.run_in_background([shared = shared_]() -> shell::App::MainThreadTask {
      write_until_settled(*shared);
      return nullptr;
    });
  }

  void on_app_exit(shell::App&) override {
    std::lock_guard file(shared_->file_mutex);
    std::unique_lock lock(shared_->mutex);
    if (!shared_->file || shared_->quitting) return;
    shared_->quitting = true;
    const StoredPlace place{shared_->latest, true};
    lock.unlock();
    shared_->wake.notify_all();
    write_place(*shared_, place);
  }

  std::optional<std::string> restored() const { return restored_; }

 private:
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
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
