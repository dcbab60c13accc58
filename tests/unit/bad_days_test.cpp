#include "shell/bad_days.h"

#include <gtest/gtest.h>

#include <set>

#include "shell/recovery.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using shell::is_bare_failure;
using shell::retry_after;

TEST(BareFailure, OnlyA5xxWithAnEmptyBodyIsTheProgramsToReplace) {
  struct Case {
    unsigned status;
    std::optional<std::uint64_t> length;
    bool showable;
    bool bare;
  };
  const Case cases[] = {
      {503, 0, true, true},
      {500, 0, true, true},
      {502, 0, true, true},
      {504, 0, true, true},
      {599, 0, true, true},
      {502, std::nullopt, false, true},  // a proxy's refused tunnel: no header at all
      {503, 120, false, true},           // nothing the web view can show
      {503, 120, true, false},           // the service's own maintenance page
      {503, std::nullopt, true, false},  // a body of unknown length may still come
      {404, 0, true, false},
      {404, std::nullopt, false, false},
      {200, 0, true, false},
      {600, 0, true, false},
      {499, 0, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_bare_failure(c.status, c.length, c.showable), c.bare) << c.status;
}

TEST(RetryAfter, SecondsAndHttpDatesAreReadAndAnythingElseIsNot) {
  // 2027-01-04 00:00:00 UTC.
  const std::time_t now = 1799020800;
  struct Case {
    const char* header;
    std::optional<std::chrono::seconds> wait;
  };
  const Case cases[] = {
      {"5", 5s},
      {" 120 ", 120s},
      {"0", 0s},
      {"Mon, 04 Jan 2027 00:01:00 GMT", 60s},
      {"Sun, 03 Jan 2027 23:00:00 GMT", 0s},  // already past
      {"Mon, 04 Jan 2027 00:01:00 UTC", std::nullopt},
      {"Monday, 04-Jan-27 00:01:00 GMT", std::nullopt},
      {"Mon, 04 Foo 2027 00:01:00 GMT", std::nullopt},
      {"Mon, 04 Jan 2027 25:01:00 GMT", std::nullopt},
      {"-5", std::nullopt},
      {"5.5", std::nullopt},
      {"", std::nullopt},
      {"soon", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(retry_after(c.header, now), c.wait) << c.header;
  EXPECT_GT(retry_after("99999999999999999999999999", now).value(), 300s);
}

TEST(RetryAfter, TheServicesWaitIsHonouredWithinReason) {
  EXPECT_EQ(shell::stand_in_retry_delay(5s, 0), 5s);
  EXPECT_EQ(shell::stand_in_retry_delay(5s, 7), 5s);
  EXPECT_EQ(shell::stand_in_retry_delay(0s, 0), shell::LEAST_RETRY_AFTER);
  EXPECT_EQ(shell::stand_in_retry_delay(86400s, 0), shell::MOST_RETRY_AFTER);
  EXPECT_EQ(shell::stand_in_retry_delay(std::nullopt, 0), shell::retry_delay(0));
  EXPECT_EQ(shell::stand_in_retry_delay(std::nullopt, 3), shell::retry_delay(3));
}

TEST(SecureConnectionBound, AHandshakeThatNeverCompletesIsCaughtWellUnderElevenSeconds) {
  EXPECT_LE(shell::SILENT_LOAD_CHECK_AFTER + shell::SECURE_CONNECTION_TIMEOUT, 8s);
}

TEST(NotResponding, TheBarShowsWhileThePageDoesNotAnswerUnlessTheUserJustChoseToWait) {
  const auto now = std::chrono::steady_clock::now();
  EXPECT_FALSE(shell::shows_not_responding(true, std::nullopt, now));
  EXPECT_TRUE(shell::shows_not_responding(false, std::nullopt, now));
  EXPECT_FALSE(shell::shows_not_responding(false, now - 2s, now));
  EXPECT_TRUE(shell::shows_not_responding(false, now - shell::NOT_RESPONDING_WAIT, now));
  EXPECT_FALSE(shell::shows_not_responding(true, now - 60s, now));
}

TEST(SetAside, ADamagedDatabaseGetsADatedNameThatIsFree) {
  std::set<std::string> taken;
  auto is_taken = [&](const std::string& name) { return taken.count(name) != 0; };
  EXPECT_EQ(shell::set_aside_name("cookies.sqlite", 2027, 1, 4, is_taken),
            "cookies.sqlite.damaged-2027-01-04");
  taken = {"cookies.sqlite.damaged-2027-01-04", "cookies.sqlite.damaged-2027-01-04-2"};
  EXPECT_EQ(shell::set_aside_name("cookies.sqlite", 2027, 1, 4, is_taken),
            "cookies.sqlite.damaged-2027-01-04-3");
  EXPECT_EQ(shell::set_aside_name("localstorage.sqlite3", 2026, 12, 31, is_taken),
            "localstorage.sqlite3.damaged-2026-12-31");
}

TEST(Notices, TheirWordsNameWhatWentWrongAndNothingOfTheAddressBeyondItsHost) {
  EXPECT_EQ(shell::profile_not_kept_text("/home/a/.local/share/com.brevonco.orvane",
                                         "Read-only file system"),
            "Sign-ins and site data will not be kept after ORVANE closes: it cannot write to "
            "/home/a/.local/share/com.brevonco.orvane (Read-only file system).");
  EXPECT_EQ(shell::link_not_opened_text("https://user:secret@status.example.com/path?q=1"),
            "The link could not be opened: no program on this computer opens "
            "https://status.example.com.");
  EXPECT_EQ(shell::link_not_opened_text("mailto:someone@example.com"),
            "The link could not be opened: no program on this computer opens mailto links.");
  EXPECT_EQ(shell::link_not_opened_text("not a link"),
            "The link could not be opened: no program on this computer opens it.");
}

TEST(Notices, ANotificationShownInTheWindowKeepsItsWordsAndItsButtonsActions) {
  using Button = shell::Notification::Button;
  const shell::Notification finished{"download:/d/a.pdf",
                                     "Download finished",
                                     "a.pdf",
                                     {{"Open", Button::Action::open_file, "/d/a.pdf"},
                                      {"Show in Folder", Button::Action::reveal_file, "/d/a.pdf"}}};
  std::vector<Button> acted;
  auto notice = shell::notice_for(finished, [&](const Button& b) { acted.push_back(b); });
  EXPECT_EQ(notice.text, "Download finished: a.pdf");
  ASSERT_EQ(notice.buttons.size(), 2u);
  EXPECT_EQ(notice.buttons[0].label, "Open");
  EXPECT_EQ(notice.buttons[1].label, "Show in Folder");
  notice.buttons[1].action();
  notice.buttons[0].action();
  EXPECT_EQ(acted, (std::vector<Button>{finished.buttons[1], finished.buttons[0]}));
  // The same notification again replaces its notice: the same id.
  EXPECT_EQ(shell::notice_for(finished, nullptr).id, notice.id);

  const shell::Notification failed{"download:x", "Download failed", "", {}};
  EXPECT_EQ(shell::notice_for(failed, nullptr).text, "Download failed");
  EXPECT_TRUE(shell::notice_for(failed, nullptr).buttons.empty());
}

}  // namespace
}  // namespace orvane
