/*
 * Checks which site a download is put down to and whether it is kept or refused, depending on how
 * recently the user clicked. Table rows become shell events through event_of, then go to
 * download_site for the name and to decide_download for the verdict, with a fixed time passed in.
 * The second test follows one event through admit_download, which stores the site in it, to the
 * notice shown when the download has finished.
 */
#include "window/download_origin.h"

#include <gtest/gtest.h>

#include <string>

#include "config/service.h"
#include "window/download_notice.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A fixed moment makes the click ages exact. The hour of offset keeps times such as NOW - 6s after
// the clock's epoch.
const Clock::time_point NOW = Clock::time_point{} + 1h;
const std::string SERVICE = "https://" + std::string(APP_HOST);
const std::string OTHER = "https://other-site.test";
const std::string PROVIDER = "https://login.idp.test";

// clicked_ago is the age of the click at NOW: empty means no click at all, 0s a click at that very
// moment, and a negative age a click later than NOW. An empty site stands for the service's own
// download.
struct Case {
  std::string url;
  std::string referrer;
  std::string page;
  std::optional<Clock::duration> clicked_ago;
  std::string site;
  DownloadVerdict verdict;
};

shell::DownloadEvent event_of(const Case& c) {
  shell::DownloadEvent event;
  event.url = c.url;
  event.referrer = c.referrer;
  event.page = c.page;
  // An age of 6s gives NOW - 6s; an age of -1s gives NOW + 1s, a time still to come.
  if (c.clicked_ago) event.activation = shell::UserActivation{1, NOW - *c.clicked_ago};
  return event;
}

TEST(DecideDownload, OtherSitesPushNothingWithoutAClick) {
  const auto keep = DownloadVerdict::keep, refuse = DownloadVerdict::refuse;
  const Case cases[] = {
      // The service's own, clicked or not: as ever.
      {SERVICE + "/files/report.pdf", SERVICE + "/app/matters", SERVICE + "/app", std::nullopt, "",
       keep},
      {"blob:" + SERVICE + "/5f0c", SERVICE + "/app", SERVICE + "/app", std::nullopt, "", keep},
      {SERVICE + "/files/report.pdf", "", SERVICE + "/app", std::nullopt, "", keep},
      // A frame of another site inside the service's page.
      {OTHER + "/invoice.exe", OTHER + "/frame", SERVICE + "/app", std::nullopt, "other-site.test",
       refuse},
      {"blob:" + OTHER + "/77aa", OTHER + "/frame", SERVICE + "/app", std::nullopt,
       "other-site.test", refuse},
      {"blob:" + OTHER + "/77aa", "", SERVICE + "/app", std::nullopt, "other-site.test", refuse},
      {OTHER + "/invoice.exe", OTHER + "/frame", SERVICE + "/app", 1s, "other-site.test", keep},
      {OTHER + "/invoice.exe", OTHER + "/frame", SERVICE + "/app", 6s, "other-site.test", refuse},
      // A click the shell has yet to see is none.
      {OTHER + "/invoice.exe", OTHER + "/frame", SERVICE + "/app", -1s, "other-site.test", refuse},
      // A page on the sign-in path, by itself or moving to an attachment of the service's.
      {PROVIDER + "/app.pdf", PROVIDER + "/authorize", PROVIDER + "/authorize", std::nullopt,
       "login.idp.test", refuse},
      {SERVICE + "/files/report.pdf", PROVIDER + "/authorize", PROVIDER + "/authorize",
       std::nullopt, "login.idp.test", refuse},
      {PROVIDER + "/app.pdf", PROVIDER + "/authorize", PROVIDER + "/authorize", 0s,
       "login.idp.test", keep},
      // Nobody to name.
      {"data:application/pdf,x", "", "about:blank", std::nullopt, "another site", refuse},
  };
  for (const auto& c : cases) {
    const shell::DownloadEvent event = event_of(c);
    // The site is checked for kept downloads too: a click admits another site's file but doesn't
    // make it the service's.
    EXPECT_EQ(download_site(event), c.site) << c.url << " from " << c.referrer;
    EXPECT_EQ(decide_download(event, NOW), c.verdict) << c.url << " from " << c.referrer;
  }
}

TEST(AdmitDownload, NamesTheSiteAndTheNoticeSaysIt) {
  shell::DownloadEvent event;
  event.url = OTHER + "/invoice.pdf";
  event.referrer = OTHER + "/frame";
  event.page = SERVICE + "/app";
  // Uses the real clock, unlike the table above, because admit_download takes no time argument and
  // a click at NOW could look long past.
  event.activation = shell::UserActivation{1, Clock::now()};
  EXPECT_TRUE(admit_download(event));
  EXPECT_EQ(event.site, "other-site.test");
  // The same event goes on to the finished stage, so the notice can name the site only because
  // admit_download left it there.
  event.kind = shell::DownloadEvent::Kind::finished;
  event.destination = "/home/u/Downloads/invoice.pdf";
  event.succeeded = true;
  auto notice = download_notification(event);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Download finished");
  EXPECT_EQ(notice->body, "invoice.pdf, from other-site.test");
  // Without a site the body is the bare file name, with no dangling ", from".
  event.site.clear();
  EXPECT_EQ(download_notification(event)->body, "invoice.pdf");
}

}  // namespace
}  // namespace orvane
