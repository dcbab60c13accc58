/*
 * Tests how the program remembers the service page its main window was on and when it returns
 * there. The first tests pass text straight to the parsing functions. The fixture then drives the
 * facility through its hooks in the order of a run: on_app_start reads the file, on_page_address
 * records places, and on_app_exit or on_app_interrupted ends the run. The clean mark in the file
 * ties two runs together: it is false while a run is under way, and only a normal exit sets it to
 * true.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/setup.h"
#include "config/service.h"
#include "fake_shell.h"
#include "window/place.h"
#include "window_state_test_support.h"

namespace orvane {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// The text that a run leaves behind when it never reached on_app_exit: the address with the clean
// mark false.
std::string crashed_at(std::string_view address) {
  return format_place({std::string(address), false});
}

struct RestoreCase {
  const char* what;
  std::string stored;
  // Nothing means that no place is restored and the program starts at home.
  std::optional<std::string> expected;
};

TEST(PlaceToRestore, OnlyAServicePageLeftWithoutACleanQuitComesBack) {
  const std::string matters = service_url("/app/matters");
  const RestoreCase cases[] = {
      {"a page of the service after a crash", crashed_at(matters), matters},
      {"query and fragment are kept", crashed_at(service_url("/app/matters?id=7#notes")),
       service_url("/app/matters?id=7#notes")},
      {"the parser's reading, not the text's", crashed_at(service_url("/app/./x/../matters")),
       matters},
      {"after a clean quit", format_place({matters, true}), std::nullopt},
      {"plain http", crashed_at("http://" + std::string(APP_HOST) + "/app/matters"), std::nullopt},
      {"another site", crashed_at("https://elsewhere.example/app"), std::nullopt},
      {"a host that only ends like the service's",
       crashed_at("https://evil" + std::string(APP_HOST) + "/app"), std::nullopt},
      {"a user name that hides another host",
       crashed_at("https://" + std::string(APP_HOST) + "@elsewhere.example/app"), std::nullopt},
      {"credentials for the service",
       crashed_at("https://user:secret@" + std::string(APP_HOST) + "/app"), std::nullopt},
      {"another port", crashed_at("https://" + std::string(APP_HOST) + ":8443/app"), std::nullopt},
      {"the program's own page", crashed_at("orvane://localhost/offline.html"), std::nullopt},
      {"a script address", crashed_at("javascript:alert(1)"), std::nullopt},
      {"a local file", crashed_at("file:///etc/passwd"), std::nullopt},
      {"no address at all", crashed_at(""), std::nullopt},
      {"not JSON", "https://" + std::string(APP_HOST) + "/app", std::nullopt},
      {"the mark missing", R"({"address": ")" + matters + R"("})", std::nullopt},
      {"the mark of the wrong type", R"({"address": ")" + matters + R"(", "clean_exit": 0})",
       std::nullopt},
      {"the address of the wrong type", R"({"address": 7, "clean_exit": false})", std::nullopt},
      {"an empty file", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(place_to_restore(c.stored), c.expected) << c.what;
}

// The quote in the first address would end the JSON string early if it were written without
// escaping.
TEST(PlaceFile, ReadsBackWhatItWrites) {
  const StoredPlace places[] = {{service_url("/app/a\"b"), false}, {"", true}};
  for (const auto& place : places) EXPECT_EQ(parse_place(format_place(place)), place);
}

// The facility as the program registers it, against a fake application whose roaming folder is
// a fresh temporary folder.
class PlaceFacility : public ::testing::Test {
 protected:
  PlaceFacility() {
    app.folders[shell::UserFolder::roaming_data] = roaming.path();
    app.plugins.push_back(make_place_plugin());
    // The tests write the file before the facility has run, so its folder has to exist already.
    std::filesystem::create_directories(folder());
  }

  std::filesystem::path folder() const { return roaming.path() / app.config().identifier; }
  std::filesystem::path file() const { return folder() / PLACE_FILE_NAME; }
  // Takes the last plugin, which is the one the constructor added. A plugin pushed after it would
  // be returned instead.
  shell::Plugin& facility() { return *app.plugins.back(); }
  testing::FakeWindow& open_main() { return app.add_window(std::string(MAIN_WINDOW)); }

  // Declared before the application, so it is destroyed after it, and the folder is still there
  // while the application and its plugins are torn down.
  TempFolder roaming;
  testing::FakeApp app;
};

TEST_F(PlaceFacility, AStartAfterACrashOpensThePlaceAndACleanQuitMarksTheFile) {
  write_text(file(), crashed_at(service_url("/app/matters")));
  facility().on_app_start(app);
  EXPECT_EQ(restored_place(app), service_url("/app/matters"));

  // Setup creates the main window, which is why the test does not open one itself.
  ASSERT_TRUE(handle_setup(app));
  // The place goes out at once, before the check has answered, and stays once it has.
  const auto& main = *app.windows.at(std::string(MAIN_WINDOW));
  ASSERT_TRUE(main.spec.start);
  EXPECT_EQ(main.spec.start->value, service_url("/app/matters"));
  app.answer_reachability_checks(true);
  // The window already started on the restored place, so a successful check must not load anything
  // on top of it.
  EXPECT_TRUE(main.view.loads.empty());

  // No page address was reported in this run, so the address that gets the clean mark is the one
  // restored at the start.
  facility().on_app_exit(app);
  EXPECT_EQ(parse_place(read_text(file())), (StoredPlace{service_url("/app/matters"), true}));
}

TEST_F(PlaceFacility, AStartOfflineAfterACrashShowsTheOfflinePage) {
  write_text(file(), crashed_at(service_url("/app/matters")));
  facility().on_app_start(app);
  ASSERT_TRUE(handle_setup(app));
  // The window has been sent to the restored place by now; the failed check replaces that with a
  // single load of the program's own page.
  app.answer_reachability_checks(false);
  const auto& loads = app.windows.at(std::string(MAIN_WINDOW))->view.loads;
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].kind, shell::StartAddress::Kind::local);
  EXPECT_EQ(loads[0].value, "offline.html");
}

TEST_F(PlaceFacility, OnlyTheMainWindowsServicePagesAreRemembered) {
  facility().on_app_start(app);
  EXPECT_EQ(restored_place(app), std::nullopt);
  testing::FakeWindow& main = open_main();
  testing::FakeWindow& other = app.add_window("other");

  facility().on_page_address(app, main, service_url("/app/files"));
  EXPECT_EQ(parse_place(read_text(file())), (StoredPlace{service_url("/app/files"), false}))
      << "the first place is written at once";
  // A place that comes within the interval is written when it has passed.
  facility().on_page_address(app, main, service_url("/app/billing"));
  // Runs the delayed write at once, so the test does not have to wait for the interval.
  app.run_later_tasks();
  EXPECT_EQ(parse_place(read_text(file())), (StoredPlace{service_url("/app/billing"), false}));

  // None of these three may replace the billing page: the first two are not service pages, and the
  // third is one but in another window. The exit below then changes only the mark.
  facility().on_page_address(app, main, "orvane://localhost/offline.html");
  facility().on_page_address(app, main, "https://elsewhere.example/");
  facility().on_page_address(app, other, service_url("/app/other"));
  facility().on_app_exit(app);
  EXPECT_EQ(parse_place(read_text(file())), (StoredPlace{service_url("/app/billing"), true}));
}

// A signal ends the run as a crash would, with the latest place written, even one that still
// waited for its interval; the next start comes back to it.
TEST_F(PlaceFacility, AnInterruptedRunKeepsTheLatestPlaceWithoutTheCleanMark) {
  facility().on_app_start(app);
  testing::FakeWindow& main = open_main();
  facility().on_page_address(app, main, service_url("/app/files"));
  facility().on_page_address(app, main, service_url("/app/billing"));
  // Writes the waiting billing page right away, without the later task, and leaves the mark false.
  facility().on_app_interrupted(app);
  EXPECT_EQ(parse_place(read_text(file())), (StoredPlace{service_url("/app/billing"), false}));
  // Nothing after it changes the file: the process is ending.
  app.run_later_tasks();
  facility().on_page_address(app, main, service_url("/app/tasks"));
  facility().on_app_exit(app);
  // Checks both halves at once: a clean mark would give nothing here, and a late write would give
  // the tasks page.
  EXPECT_EQ(place_to_restore(read_text(file())), service_url("/app/billing"));
}

// Text that cannot be parsed counts as no place and does not stop the start. With no page visited,
// the exit writes an empty address with the clean mark, which again restores nothing.
TEST_F(PlaceFacility, ADamagedFileStartsAtHomeAndIsReplacedOnQuit) {
  write_text(file(), "{\"address\": ");
  facility().on_app_start(app);
  EXPECT_EQ(restored_place(app), std::nullopt);
  facility().on_app_exit(app);
  EXPECT_EQ(parse_place(read_text(file())), (StoredPlace{"", true}));
}

}  // namespace
}  // namespace orvane
