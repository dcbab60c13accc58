/*
 * Keeps one table of window records in memory for the whole run and moves it between the file and
 * the live windows. The shell's hooks fill the table at start-up, apply it to each new window,
 * keep it current from window events and write it out at the end. Page commands arrive through
 * invoke, which checks their JSON arguments and passes them to the free functions below. Those
 * find the registered plug-in by name and work on the same table, so hooks and commands share one
 * state.
 */
#include "window/window_state.h"

#include <filesystem>
#include <system_error>

#include "shell/main_thread.h"
#include "window/window_state_file.h"
#include "window/window_state_restore.h"

namespace orvane {

namespace {

class WindowStatePlugin final : public shell::Plugin {
 public:
  std::string_view name() const override { return WINDOW_STATE_PLUGIN; }

  void on_app_start(shell::App& app) override {
    auto folder = window_state_folder(app);
    if (!folder) return;
    // A missing or malformed file gives an empty table, so each window is then recorded as it
    // stands when created.
    table_.records = load_window_records(*folder / WINDOW_STATE_FILE_NAME);
  }

  void on_window_created(shell::App&, shell::Window& window) override {
    (void)restore(window, aspects_);
  }

  void on_window_event(shell::App&, shell::Window& window,
                       const shell::WindowEvent& event) override {
    track_window_event(table_, guard_, window, event, aspects_);
  }

  void on_app_exit(shell::App& app) override { (void)save(app, aspects_); }
  void on_app_interrupted(shell::App& app) override { (void)save(app, aspects_); }

  // True means the command was answered here, whether with a result or an error; false leaves the
  // reply unused.
  bool invoke(shell::App& app, shell::Window&, std::string_view command, const shell::Json& args,
              shell::CommandReply& reply) override {
    auto done = [&reply](shell::Result<void> r) {
      reply(r ? shell::Result<shell::Json>(shell::Json(nullptr))
              : shell::Result<shell::Json>(r.error()));
    };
    if (command == "filename") return reply(shell::Json(filename())), true;
    if (command != "save_window_state" && command != "restore_state") return false;
    std::optional<std::uint64_t> flags;
    // A null "flags" counts as absent. Negative numbers and fractions such as -1 or 1.0 are
    // refused here, and the range is checked later in aspects_from_flags.
    if (auto f = args.find("flags"); f != args.end() && !f->is_null()) {
      if (!f->is_number_unsigned())
        return reply(shell::make_error("invalid args: flags must be an unsigned integer")), true;
      flags = f->get<std::uint64_t>();
    }
    if (command == "save_window_state") return done(save_window_state(app, flags)), true;
    auto label = args.find("label");
    if (label == args.end() || !label->is_string())
      return reply(shell::make_error("invalid args: label must be a string")), true;
    // The label picks the window to restore, which need not be the one whose page sent the
    // command.
    done(restore_state(app, label->get<std::string>(), flags));
    return true;
  }

  shell::Result<void> restore(shell::Window& window, StateAspects aspects) {
    return restore_window(table_, guard_, window, aspects);
  }

  shell::Result<void> save(shell::App& app, StateAspects aspects) {
    auto folder = window_state_folder(app);
    if (!folder) return shell::make_error("Couldn't determine the user's data folder");
    shell::assert_main_thread();
    // A record whose window is gone stays as last tracked and is still written. The first window
    // that cannot be read ends the save before the file is touched.
    for (auto& [label, record] : table_.records) {
      shell::Window* window = app.window(label);
      if (!window) continue;
      auto updated = update_record_from_window(record, *window, aspects);
      if (!updated) return updated;
    }
    const WindowRecords& records = table_.records;
    std::error_code error;
    // save_window_records needs an existing folder; one that is already there is no error.
    std::filesystem::create_directories(*folder, error);
    if (error)
      return shell::make_error("Couldn't create " + folder->string() + ": " + error.message());
    return save_window_records(*folder / WINDOW_STATE_FILE_NAME, records);
  }

  std::optional<WindowRecord> remembered(std::string_view label) {
    auto found = table_.records.find(label);
    if (found == table_.records.end()) return std::nullopt;
    return found->second;
  }

 private:
  const StateAspects aspects_{StateAspects::all};
  WindowRecordTable table_;
  // Shared by restore and on_window_event, so that events raised by a restore's own setters are
  // told apart from the user's.
  RestoreGuard guard_;
};

// Another facility could take the name; only ours answers.
WindowStatePlugin* find_facility(shell::App& app) {
  // The cast gives null both when nothing has the name and when another type does, so callers test
  // one pointer.
  return dynamic_cast<WindowStatePlugin*>(app.plugin(WINDOW_STATE_PLUGIN));
}

shell::Error not_registered() {
  return shell::make_error("The window-state facility is not registered");
}

shell::Result<StateAspects> aspects_from_flags(std::optional<std::uint64_t> flags) {
  if (!flags) return StateAspects{};
  // Compared at 64 bits, before narrowing: 64 is refused, and 4294967297 cannot shrink to 1 and
  // pass as the size bit. Zero is accepted and selects no aspect.
  if (*flags > StateAspects::all)
    return shell::make_error("Invalid state flags bits: " + std::to_string(*flags));
  return StateAspects{static_cast<std::uint32_t>(*flags)};
}

}  // namespace

std::unique_ptr<shell::Plugin> make_window_state_plugin() {
  return std::make_unique<WindowStatePlugin>();
}

shell::Result<void> save_window_state(shell::App& app, std::optional<std::uint64_t> flags) {
  auto aspects = aspects_from_flags(flags);
  if (!aspects) return aspects.error();
  WindowStatePlugin* facility = find_facility(app);
  if (!facility) return not_registered();
  return facility->save(app, *aspects);
}

shell::Result<void> restore_state(shell::App& app, std::string_view label,
                                  std::optional<std::uint64_t> flags) {
  auto aspects = aspects_from_flags(flags);
  if (!aspects) return aspects.error();
  WindowStatePlugin* facility = find_facility(app);
  if (!facility) return not_registered();
  shell::Window* window = app.window(label);
  if (!window) return shell::make_error("Couldn't find window with label: " + std::string(label));
  return facility->restore(*window, *aspects);
}

std::string filename() {
  return std::string(WINDOW_STATE_FILE_NAME);
}

std::optional<WindowRecord> remembered_window(shell::App& app, std::string_view label) {
  WindowStatePlugin* facility = find_facility(app);
  if (!facility) return std::nullopt;
  // The caller gets a copy, which later window events do not change.
  return facility->remembered(label);
}

}  // namespace orvane
