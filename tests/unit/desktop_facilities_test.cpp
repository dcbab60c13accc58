#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/service.h"
#include "fake_shell.h"
#include "shell/find_status.h"
#include "shell/notification_text.h"
#include "shell/spelling.h"
#include "window/download_notice.h"
#include "window/downloads.h"
#include "window/main_window.h"

namespace orvane {
namespace {

using shell::DownloadEvent;
using shell::Notification;
using Button = Notification::Button;
using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Spell checking

TEST(SpellingLanguages, TheLocalesLanguagesThatHaveADictionary) {
  struct Case {
    const char* what;
    Strings locale;
    Strings installed;
    Strings expected;
  };
  // One locale spelled from most to least specific and ending in "C". That last entry must not
  // bring in English: with only en_US and fr_FR installed the result is empty.
  const Strings austrian = {"de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"};
  // When only other variants of a language are installed, the expected one is first by name and
  // not first in the list: de_CH before de_DE, en_GB before en_US. "C" and "POSIX" stand for
  // English only where no other language is named. The result follows the order of the locale, so
  // French precedes English in the Canadian case although en_GB is listed first as installed.
  const Case cases[] = {
      {"the locale's own variant", austrian, {"de_AT", "de_DE", "en_US"}, {"de_AT"}},
      {"another variant of its language", austrian, {"en_US", "de_DE", "de_CH"}, {"de_CH"}},
      {"no dictionary of its language", austrian, {"en_US", "fr_FR"}, {}},
      {"nothing installed", austrian, {}, {}},
      {"a bare language", {"en", "C"}, {"en_US", "en_GB"}, {"en_GB"}},
      {"a dictionary with a suffix", {"de_DE.UTF-8", "de_DE"}, {"de_DE_frami"}, {"de_DE_frami"}},
      {"the C locale writes English", {"C.UTF-8", "C"}, {"de_DE", "en_US"}, {"en_US"}},
      {"POSIX too", {"POSIX"}, {"en_US"}, {"en_US"}},
      {"several languages in order of preference",
       {"fr_CA.UTF-8", "fr_CA", "fr", "en_GB", "en", "C"},
       {"en_GB", "en_US", "fr_FR"},
       {"fr_FR", "en_GB"}},
      {"one dictionary for two variants is taken once",
       {"en_AU", "en", "en_NZ", "C"},
       {"en_US"},
       {"en_US"}},
      {"modifiers and character sets are no part of the language",
       {"ca_ES.UTF-8@valencia", "ca_ES@valencia", "ca"},
       {"ca_ES"},
       {"ca_ES"}},
      {"names that are no language are passed over",
       {"../../etc", "EN_us", "e", "english", "en_USA1", "it_IT"},
       {"it_IT", "en_US"},
       {"it_IT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shell::spelling_languages(c.locale, c.installed), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// The find bar's count

TEST(FindStatus, SaysWhichMatchOfHowMany) {
  struct Case {
    bool has_text;
    unsigned matches;
    unsigned current;
    const char* expected;
  };
  // The smallest count that is no longer shown exactly. The number in the expected texts is the
  // limit itself, so changing FIND_MATCH_LIMIT means changing these texts too.
  const unsigned more = shell::FIND_MATCH_LIMIT + 1;
  // Without search text the result is empty, whatever the counts say. A current match outside the
  // range is pulled back into it: 0 of 3 reads as 1, and 7 of 3 reads as 3. Past the limit the
  // position is still shown, but the total becomes "more than 1000", even for the largest 32-bit
  // count.
  const Case cases[] = {
      {false, 0, 0, ""},
      {false, 3, 1, ""},
      {true, 0, 0, "No matches"},
      {true, 1, 1, "1 of 1"},
      {true, 3, 2, "2 of 3"},
      {true, 3, 0, "1 of 3"},
      {true, 3, 7, "3 of 3"},
      {true, shell::FIND_MATCH_LIMIT, 1000, "1000 of 1000"},
      {true, more, 4, "4 of more than 1000"},
      {true, 0xFFFFFFFFu, 1, "1 of more than 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(shell::find_status(c.has_text, c.matches, c.current), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Download notifications

DownloadEvent finished(std::string destination, bool succeeded) {
  // Builds the event that ends a download. An empty destination stands for one that never got a
  // file name.
  DownloadEvent event;
  event.kind = DownloadEvent::Kind::finished;
  event.url = "https://" + std::string(APP_HOST) + "/files/invoice.pdf";
  event.destination = std::move(destination);
  event.succeeded = succeeded;
  return event;
}

TEST(DownloadNotification, NamesTheFileAndOffersToOpenItOrShowItOnlyWhenSaved) {
  const std::string saved = "/home/user/Downloads/invoice (1).pdf";
  const std::string url = "https://" + std::string(APP_HOST) + "/files/invoice.pdf";
  struct Case {
    DownloadEvent event;
    Notification expected;
  };
  // The first field is the notification's identifier, made from the destination, or from the
  // address when there is no destination. The body shows only the last part of the path, while the
  // buttons carry the full path. An event without a destination counts as failed even if it claims
  // success, since there would be no file to open.
  const Case cases[] = {
      {finished(saved, true),
       {"download:" + saved,
        "Download finished",
        "invoice (1).pdf",
        {{"Open", Button::Action::open_file, saved},
         {"Show in Folder", Button::Action::reveal_file, saved}}}},
      {finished(saved, false),
       {"download:" + saved, "Download failed", "invoice (1).pdf could not be downloaded.", {}}},
      // Refused before it had a name: nothing to open, and nothing made up.
      {finished("", false),
       {"download:" + url, "Download failed", "A file could not be downloaded.", {}}},
      {finished("", true),
       {"download:" + url, "Download failed", "A file could not be downloaded.", {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.body);
    auto notice = download_notification(c.event);
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice, c.expected);
  }
}

TEST(DownloadNotification, TheMainWindowAnnouncesEndedDownloadsOnly) {
  testing::FakeApp app;
  app.state_objects.manage<DownloadReservations>();
  app.folders[shell::UserFolder::downloads] = "/nonexistent-downloads";
  ASSERT_TRUE(create_main_window(app, start_address(true)));
  const shell::WindowSpec& spec = app.windows.at("main")->spec;

  DownloadEvent requested;
  requested.url = "https://" + std::string(APP_HOST) + "/files/invoice.pdf";
  requested.destination = "/tmp/invoice.pdf";
  // The service's own, from its own page.
  requested.page = std::string(APP_URL);
  EXPECT_TRUE(spec.on_download(app, requested));
  EXPECT_FALSE(download_notification(requested));
  EXPECT_TRUE(app.notifications.empty());

  DownloadEvent done = finished(requested.destination, true);
  EXPECT_TRUE(spec.on_download(app, done));
  ASSERT_EQ(app.notifications.size(), 1u);
  EXPECT_EQ(app.notifications[0].body, "invoice.pdf");
}

TEST(NotificationText, NoNotificationServiceReadsItAsMarkup) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Angle brackets become the similar-looking quotation marks U+2039 and U+203A, so a tag stays
  // readable but is no longer a tag. Ampersands are left alone, even in "&amp;". Each byte that is
  // not valid UTF-8 turns into one U+FFFD. The length 11 covers "nul", a NUL, "inside" and the
  // literal's own closing NUL, so NULs must survive both in the middle and at the end.
  const Case cases[] = {
      {"invoice (1).pdf", "invoice (1).pdf"},
      {"<a href=\"https://elsewhere.test/\">invoice</a>.pdf",
       "\u2039a href=\"https://elsewhere.test/\"\u203ainvoice\u2039/a\u203a.pdf"},
      {"<b>due</b>", "\u2039b\u203adue\u2039/b\u203a"},
      {"Smith & Jones &amp; Co.pdf", "Smith & Jones &amp; Co.pdf"},
      {"Grüße — 📄.pdf", "Grüße — 📄.pdf"},
      {"bad\xff byte\xc3", "bad\ufffd byte\ufffd"},
      {std::string("nul\0inside", 11), std::string("nul\0inside", 11)},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(shell::without_markup(c.text), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------
// Web notifications

TEST(NotificationOrigins, OnlyTheServicesOwnOrigin) {
  // The engine matches origins exactly: scheme, host and the default port, nothing after them.
  EXPECT_EQ(notification_origins(), Strings{"https://" + std::string(APP_HOST)});
}

}  // namespace
}  // namespace orvane
