#include "shell/stand_in_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "shell/bad_days.h"

namespace orvane::shell {
namespace {

using namespace std::chrono_literals;
using T = PageTrouble;

const std::string MATTERS = "https://orvane.example/app/matters";

StandInWait shown(T trouble, std::optional<std::chrono::seconds> retry_after = std::nullopt) {
  StandInWait wait;
  wait.stand_in_loading({trouble, MATTERS}, retry_after);
  EXPECT_TRUE(wait.stand_in_committed(MATTERS));
  return wait;
}

TEST(StandInWait, EachTroubleWaitsAsItsRuleSays) {
  struct Case {
    T trouble;
    std::optional<std::chrono::seconds> first_wait;
    bool tries_on_network_change;
  };
  const Case cases[] = {
      {T::unreachable, retry_delay(0), true}, {T::unavailable, retry_delay(0), true},
      {T::certificate, std::nullopt, true},   {T::stopped, std::nullopt, false},
      {T::sent_away, std::nullopt, false},
  };
  for (const Case& c : cases) {
    StandInWait wait = shown(c.trouble);
    ASSERT_TRUE(wait.target()) << static_cast<int>(c.trouble);
    EXPECT_EQ(wait.target()->address, MATTERS);
    EXPECT_EQ(wait.next_wait(), c.first_wait) << static_cast<int>(c.trouble);
    EXPECT_EQ(wait.network_changed(), c.tries_on_network_change) << static_cast<int>(c.trouble);
  }
}

TEST(StandInWait, NothingIsTriedBeforeTheStandInIsShownOrAfterAnotherPage) {
  StandInWait wait;
  EXPECT_FALSE(wait.target());
  wait.stand_in_loading({T::unreachable, MATTERS});
  EXPECT_FALSE(wait.target());
  EXPECT_FALSE(wait.next_wait());
  EXPECT_FALSE(wait.tried(true));
  // Another address committing is not the stand-in: the user went elsewhere.
  EXPECT_FALSE(wait.stand_in_committed("https://orvane.example/app/calendar"));
  EXPECT_TRUE(wait.stand_in_committed(MATTERS));
  EXPECT_FALSE(wait.stand_in_committed(MATTERS)) << "committed once";
  wait.page_shown(std::nullopt);
  EXPECT_FALSE(wait.target());
  EXPECT_FALSE(wait.network_changed());
  EXPECT_FALSE(wait.tried(true));
}

TEST(StandInWait, FailedTriesWaitLongerUntilOneGetsThrough) {
  StandInWait wait = shown(T::unreachable);
  EXPECT_EQ(wait.tried(false), std::nullopt);
  EXPECT_EQ(wait.next_wait(), retry_delay(1));
  // Through: the address is loaded; when that load fails the same page stands in again, and
  // the count of tries goes on.
  EXPECT_EQ(wait.tried(true), MATTERS);
  wait.stand_in_loading({T::unreachable, MATTERS});
  EXPECT_TRUE(wait.stand_in_committed(MATTERS));
  EXPECT_EQ(wait.next_wait(), retry_delay(2));
  // A page for another trouble or address starts the count over.
  wait.stand_in_loading({T::unreachable, MATTERS + "/7"});
  EXPECT_TRUE(wait.stand_in_committed(MATTERS + "/7"));
  EXPECT_EQ(wait.next_wait(), retry_delay(0));
  // So does a change of the network, which tries at once.
  (void)wait.tried(false);
  EXPECT_TRUE(wait.network_changed());
  EXPECT_EQ(wait.next_wait(), retry_delay(0));
}

TEST(StandInWait, TheServicesOwnWaitIsKeptWithinReason) {
  StandInWait wait = shown(T::unavailable, 12s);
  EXPECT_EQ(wait.next_wait(), 12s);
  (void)wait.tried(false);
  EXPECT_EQ(wait.next_wait(), 12s);
  // A failed try that leaves the page on screen brings the service's new wait.
  EXPECT_TRUE(wait.shows({T::unavailable, MATTERS}, 86400s));
  EXPECT_EQ(wait.next_wait(), MOST_RETRY_AFTER);
  EXPECT_FALSE(wait.shows({T::unreachable, MATTERS}, std::nullopt));
  EXPECT_FALSE(StandInWait().shows({T::unavailable, MATTERS}, std::nullopt));
}

TEST(StandInWait, TheStartsOfflinePageWaitsForItsAddress) {
  StandInWait wait;
  wait.page_shown("https://orvane.example/app");
  ASSERT_TRUE(wait.target());
  EXPECT_EQ(wait.target()->address, "https://orvane.example/app");
  EXPECT_EQ(wait.next_wait(), retry_delay(0));
  EXPECT_EQ(wait.tried(true), "https://orvane.example/app");
  EXPECT_EQ(wait.next_wait(), retry_delay(1));
  wait.clear();
  EXPECT_FALSE(wait.target());
}

}  // namespace
}  // namespace orvane::shell
