/*
 * Checks how a download gets a free name in the Downloads folder and keeps it until it finishes.
 * unique_download_path is tested alone, with a made-up answer to whether a path is taken.
 * handle_download is tested on a real temporary folder: a requested event has its destination
 * rewritten, and a finished event gives the reservation back. The two meet in the
 * DownloadReservations table held by the app, so finished has to carry the destination that
 * requested returned.
 */
#include "window/downloads.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "platform/paths.h"
#include "window_state_test_support.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;

TEST(UniqueDownloadPath, InsertsACounterBeforeTheLastExtension) {
  struct Case {
    std::string name;
    std::set<std::string> taken;
    std::string expected;
  };
  // The counter starts at 1 and the first gap wins: with report.pdf and report (2).pdf taken, the
  // answer is report (1).pdf. The split is at the last dot wherever it stands, so .env has an
  // empty stem and becomes " (1).env", while "notes." keeps its bare dot as the extension.
  const std::vector<Case> cases = {
      {"report.pdf", {}, "report.pdf"},
      {"report.pdf", {"report.pdf"}, "report (1).pdf"},
      {"report.pdf", {"report.pdf", "report (1).pdf"}, "report (2).pdf"},
      {"report.pdf", {"report.pdf", "report (2).pdf"}, "report (1).pdf"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
      {"README", {"README"}, "README (1)"},
      {".env", {".env"}, " (1).env"},
      {"notes.", {"notes."}, "notes (1)."},
      {"a.txt",
       {"a.txt", "a (1).txt", "a (2).txt", "a (3).txt", "a (4).txt", "a (5).txt", "a (6).txt",
        "a (7).txt", "a (8).txt", "a (9).txt", "a (10).txt"},
       "a (11).txt"},
  };
  const fs::path folder = "/home/user/Downloads";
  for (const auto& c : cases) {
    // Keeps each path the search asks about, to show that the predicate receives full paths inside
    // the folder and not bare names.
    std::vector<fs::path> asked;
    const auto chosen = unique_download_path(folder, c.name, [&](const fs::path& candidate) {
      asked.push_back(candidate);
      return c.taken.count(candidate.filename().string()) > 0;
    });
    EXPECT_EQ(chosen, folder / c.expected) << c.name;
    for (const auto& candidate : asked) EXPECT_EQ(candidate.parent_path(), folder);
  }
}

// A Downloads folder of its own for every test, removed afterwards.
class DownloadsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root = orvane::testing::make_temp_folder("orvane-downloads-");
    app.folders[shell::UserFolder::downloads] = root;
    // reserved() dereferences this table, so it has to be managed before a test asks for it.
    app.state_objects.manage<DownloadReservations>();
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail the test.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // The destination the hook chooses for a download whose proposed destination is the text.
  std::string requested(const std::string& proposed) {
    shell::DownloadEvent event;
    event.kind = shell::DownloadEvent::Kind::requested;
    event.url = "https://files.example/x";
    event.destination = proposed;
    // The hook answers through the event itself: it overwrites destination, which is then handed
    // to the test.
    EXPECT_TRUE(handle_download(app, event));
    return event.destination;
  }

  void finished(const std::string& destination) {
    shell::DownloadEvent event;
    event.kind = shell::DownloadEvent::Kind::finished;
    event.destination = destination;
    event.succeeded = true;
    EXPECT_TRUE(handle_download(app, event));
    EXPECT_EQ(event.destination, destination);
  }

  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the next request looks for it.
  static void create_file(const std::string& path) { std::ofstream(path) << "saved"; }

  // Goes through the program's own conversion in both directions, so accented names compare equal
  // where narrow paths are not UTF-8.
  std::string in_root(const std::string& name) const {
    return platform::path_to_utf8(root / platform::path_from_utf8(name));
  }

  std::set<fs::path> reserved() { return app.state<DownloadReservations>()->paths; }

  fs::path root;
  FakeApp app;
};

TEST_F(DownloadsFolder, NamesSuccessiveDownloadsOfOneFileApart) {
  std::vector<std::string> chosen;
  for (int i = 0; i < 3; ++i) {
    chosen.push_back(requested("/tmp/proposed/invoice.pdf"));
    // The file is there before the reservation goes, so the name is taken at each moment. The next
    // request then finds invoice.pdf on disk and gets invoice (1).pdf.
    create_file(chosen.back());
    finished(chosen.back());
  }
  EXPECT_EQ(chosen, (std::vector<std::string>{in_root("invoice.pdf"), in_root("invoice (1).pdf"),
                                              in_root("invoice (2).pdf")}));
  EXPECT_TRUE(reserved().empty());
}

TEST_F(DownloadsFolder, WorksWithoutTheReservationTable) {
  FakeApp bare;
  bare.folders[shell::UserFolder::downloads] = root;
  create_file(in_root("invoice.pdf"));
  // The kind stays at its default, which has to mean a requested download. With no table managed
  // in this app, the name is chosen from the disk alone.
  shell::DownloadEvent event;
  event.destination = "invoice.pdf";
  EXPECT_TRUE(handle_download(bare, event));
  EXPECT_EQ(event.destination, in_root("invoice (1).pdf"));
}

TEST_F(DownloadsFolder, CountsEveryKindOfEntryAsTaken) {
  fs::create_directory(root / "report.pdf");
  EXPECT_EQ(requested("report.pdf"), in_root("report (1).pdf"));

  // A link to nothing is still an entry the web view will not save over.
  std::error_code refused;
  // A check that follows links would report this name as free, since the target does not exist.
  fs::create_symlink(root / "nowhere", root / "photo.jpg", refused);
  if (refused) GTEST_SKIP() << "this system lets no test make a symbolic link: " << refused;
  EXPECT_EQ(requested("photo.jpg"), in_root("photo (1).jpg"));
}

TEST_F(DownloadsFolder, KeepsDownloadsStartedTogetherApartUntilTheyFinish) {
  std::vector<std::string> chosen;
  // No file is written, so the reservations alone keep these names apart: the first is plain and
  // the twentieth carries the counter 19.
  for (int i = 0; i < 20; ++i) chosen.push_back(requested("invoice.pdf"));
  EXPECT_EQ(std::set<std::string>(chosen.begin(), chosen.end()).size(), chosen.size());
  EXPECT_EQ(chosen.front(), in_root("invoice.pdf"));
  EXPECT_EQ(chosen.back(), in_root("invoice (19).pdf"));
  EXPECT_EQ(reserved().size(), 20u);

  for (const auto& destination : chosen) finished(destination);
  EXPECT_TRUE(reserved().empty());
  // Nothing reached the disk (every download failed), so the name is free again.
  EXPECT_EQ(requested("invoice.pdf"), in_root("invoice.pdf"));
}

TEST_F(DownloadsFolder, FinishedDownloadChangesNothingButItsOwnReservation) {
  const std::string first = requested("a.txt");
  const std::string second = requested("b.txt");
  create_file(first);
  finished(first);
  // Finishing a.txt releases that name only, and the saved file stays where it is.
  EXPECT_EQ(reserved(), (std::set<fs::path>{second}));
  EXPECT_TRUE(fs::exists(first));
  finished("");  // a download that failed before it had a destination
  EXPECT_EQ(reserved(), (std::set<fs::path>{second}));
}

TEST_F(DownloadsFolder, ReducesTheProposedDestinationToItsName) {
  // Only the last component survives, so a path that climbs out of the folder still ends up inside
  // it.
  EXPECT_EQ(requested("../../etc/passwd"), in_root("passwd"));
  EXPECT_EQ(requested("/var/tmp/elsewhere/report.pdf"), in_root("report.pdf"));
  EXPECT_EQ(requested("d\xc3\xa9j\xc3\xa0 vu.txt"), in_root("d\xc3\xa9j\xc3\xa0 vu.txt"));
}

TEST_F(DownloadsFolder, GivesEveryDownloadANameThatTheFolderTakes) {
  const std::string long_stem(300, 'r');
  // 2 bytes a character: a cut in the middle of one would leave a name that is not UTF-8.
  std::string long_accented;
  for (int i = 0; i < 200; ++i) long_accented += "\xc3\xa9";
  struct Case {
    std::string proposed, saved;
  };
  // The limit counts bytes. The extension .pdf takes 4, which leaves MAX_DOWNLOAD_NAME - 4 for the
  // stem. In the accented name that cut would fall inside a two-byte character, so one more byte
  // goes. Each byte that cannot stand in the name, the null included, becomes one underscore, and
  // a proposal without a usable name becomes "download".
  const std::vector<Case> cases = {
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"/tmp/dir/", "download"},
      {"/tmp/dir/..", "download"},
      {"\xff\xfe.pdf", "__.pdf"},
      {"caf\xc3.txt", "caf_.txt"},
      {std::string("a\0b.txt", 7), "a_b.txt"},
      {long_stem + ".pdf", std::string(MAX_DOWNLOAD_NAME - 4, 'r') + ".pdf"},
      {long_accented + ".pdf", long_accented.substr(0, MAX_DOWNLOAD_NAME - 5) + ".pdf"},
      // A dot far from the end starts no extension: the whole is cut.
      {"a." + long_stem, "a." + std::string(MAX_DOWNLOAD_NAME - 2, 'r')},
  };
  for (const auto& c : cases) {
    const std::string chosen = requested(c.proposed);
    EXPECT_EQ(chosen, in_root(c.saved)) << c.proposed;
    // Through the program's own conversion: Windows would read a narrow path in its code page.
    EXPECT_LE(platform::path_to_utf8(platform::path_from_utf8(chosen).filename()).size(),
              MAX_DOWNLOAD_NAME);
    // Frees the name for the next case. Without this the second proposal that falls back to
    // "download" would get "download (1)".
    finished(chosen);
  }
}

TEST_F(DownloadsFolder, ALongNameStaysWithinTheLimitWithItsCounter) {
  const std::string proposed = std::string(300, 'r') + ".pdf";
  const std::string first = requested(proposed);
  create_file(first);
  finished(first);
  // The counter " (1)" and ".pdf" take 4 bytes each, so the stem gives up 8 instead of the name
  // growing past the limit.
  EXPECT_EQ(requested(proposed), in_root(std::string(MAX_DOWNLOAD_NAME - 8, 'r') + " (1).pdf"));
}

TEST_F(DownloadsFolder, LeavesTheDestinationAloneWithoutADownloadsFolder) {
  app.folders.clear();
  // With no folder to save into, the proposal passes through unchanged and nothing is reserved.
  EXPECT_EQ(requested("/tmp/proposed/report.pdf"), "/tmp/proposed/report.pdf");
  EXPECT_TRUE(reserved().empty());
}

TEST_F(DownloadsFolder, TakesAPathThatCannotBeExaminedAsFree) {
  // Every look inside a folder that is a link to itself fails.
  const fs::path loop = root / "loop";
  std::error_code refused;
  fs::create_symlink(loop, loop, refused);
  if (refused) GTEST_SKIP() << "this system lets no test make a symbolic link: " << refused;
  app.folders[shell::UserFolder::downloads] = loop;
  // If a failed look counted as taken, no counter would ever be free and the search could not end.
  EXPECT_EQ(requested("report.pdf"), (loop / "report.pdf").string());
}

}  // namespace
}  // namespace orvane
