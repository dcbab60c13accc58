#include "window/handoff.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using shell::Requester;

constexpr auto OPEN = HandoffVerdict::open;
constexpr auto DROP = HandoffVerdict::drop;
const HandoffClock::time_point START = HandoffClock::time_point{} + 1h;

// How long ago the user last clicked, when the engine says the request carries a click; none
// for a request that carries none.
using Click = std::optional<HandoffClock::duration>;
const Click NO_CLICK = std::nullopt;
const Click JUST_NOW = 0ms;

HandoffVerdict decide(const std::string& text, Requester started_by, Click click,
                      HandoffBudget& budget, HandoffClock::time_point now = START,
                      std::uint64_t serial = 1) {
  auto url = shell::parse_url(text);
  EXPECT_TRUE(url) << text;
  HandoffAsker asker{started_by, click.has_value(), std::nullopt};
  if (click) asker.activation = shell::UserActivation{serial, now - *click};
  return decide_handoff(*url, asker, budget, now);
}

TEST(DecideHandoff, FollowsTheRequesterTheClickAndTheScheme) {
  struct Case {
    std::string url;
    Requester started_by;
    Click click;
    HandoffVerdict verdict;
  };
  const auto page = Requester::page, frame = Requester::frame, unknown = Requester::unknown;
  const std::vector<Case> cases = {
      // The page itself: web addresses without a click, anything else only with one.
      {"https://elsewhere.test/sign-in?next=%2F", page, NO_CLICK, OPEN},
      {"http://elsewhere.test/", page, NO_CLICK, OPEN},
      {"mailto:someone@example.com", page, NO_CLICK, DROP},
      {"tel:+15550100", page, NO_CLICK, DROP},
      {"lawtool://matter/42", page, NO_CLICK, DROP},
      {"mailto:someone@example.com", page, JUST_NOW, OPEN},
      {"lawtool://matter/42", page, JUST_NOW, OPEN},
      {"ws://elsewhere.test/", page, JUST_NOW, OPEN},
      // A frame, or whoever the shell could not name, needs a click for anything at all.
      {"https://elsewhere.test/", frame, NO_CLICK, DROP},
      {"https://elsewhere.test/", unknown, NO_CLICK, DROP},
      {"mailto:someone@example.com", frame, NO_CLICK, DROP},
      {"smb://files.example/share", unknown, NO_CLICK, DROP},
      {"https://elsewhere.test/", frame, JUST_NOW, OPEN},
      {"mailto:someone@example.com", unknown, JUST_NOW, OPEN},
      // A click counts while it is fresh; after that it is as if there had been none.
      {"https://elsewhere.test/", frame, FRESH_CLICK, OPEN},
      {"https://elsewhere.test/", frame, FRESH_CLICK + 1ms, DROP},
      {"https://evil.example/", frame, 6s, DROP},
      {"lawtool://matter/42", page, 6s, DROP},
      {"https://elsewhere.test/", page, 6s, OPEN},
      // A click the shell has yet to see is not one.
      {"mailto:someone@example.com", page, -1s, DROP},
      // Never handed over, click or not.
      {"file:///home/u/.ssh/id_rsa", page, JUST_NOW, DROP},
      {"javascript:alert(1)", page, JUST_NOW, DROP},
      {"data:text/html,<p>x</p>", page, JUST_NOW, DROP},
      {"blob:https://elsewhere.test/6f1c", page, JUST_NOW, DROP},
      {"about:blank", page, JUST_NOW, DROP},
      {"orvane://localhost/offline.html", page, JUST_NOW, DROP},
  };
  for (const auto& c : cases) {
    HandoffBudget budget;
    EXPECT_EQ(decide(c.url, c.started_by, c.click, budget), c.verdict)
        << c.url << " from " << int(c.started_by)
        << (c.click ? " clicked " + std::to_string(c.click->count()) + " ago" : "");
  }
}

// The engine's flag without a click the shell saw (an activation it reports differently, or a
// document that kept its flag) is no click.
TEST(DecideHandoff, TheEnginesFlagAloneIsNoClick) {
  HandoffBudget budget;
  const HandoffAsker flag_only{Requester::frame, true, std::nullopt};
  EXPECT_EQ(decide_handoff(*shell::parse_url("https://evil.example/"), flag_only, budget, START),
            DROP);
  const HandoffAsker click_without_flag{Requester::frame, false, shell::UserActivation{1, START}};
  EXPECT_EQ(
      decide_handoff(*shell::parse_url("https://evil.example/"), click_without_flag, budget, START),
      DROP);
}

TEST(DecideHandoff, AClickHandsOverOneAddressOnly) {
  struct Case {
    Requester started_by;
    std::string url;
    std::vector<HandoffVerdict> verdicts;  // the same click asking again and again
  };
  const std::vector<Case> cases = {
      {Requester::frame, "https://evil.example/popup", {OPEN, DROP, DROP, DROP}},
      {Requester::unknown, "lawtool://matter/1", {OPEN, DROP, DROP}},
      // The page itself still has its allowance for web addresses once the click is spent.
      {Requester::page, "lawtool://matter/1", {OPEN, DROP}},
      {Requester::page, "https://elsewhere.test/", {OPEN, OPEN, OPEN, OPEN, DROP}},
  };
  for (const auto& c : cases) {
    HandoffBudget budget;
    std::vector<HandoffVerdict> verdicts;
    for (std::size_t i = 0; i < c.verdicts.size(); ++i)
      verdicts.push_back(decide(c.url, c.started_by, JUST_NOW, budget, START + 10ms * int(i)));
    EXPECT_EQ(verdicts, c.verdicts) << c.url;
  }
  // The next click is a new one; an earlier one that turns up late is not.
  HandoffBudget budget;
  EXPECT_EQ(decide("https://evil.example/", Requester::frame, JUST_NOW, budget, START, 5), OPEN);
  EXPECT_EQ(decide("https://evil.example/", Requester::frame, JUST_NOW, budget, START, 6), OPEN);
  EXPECT_EQ(decide("https://evil.example/", Requester::frame, JUST_NOW, budget, START, 4), DROP);
}

TEST(DecideHandoff, ABurstWithoutAClickIsCutOffAndEarnsItsWayBack) {
  HandoffBudget budget;
  const int burst = int(UNCLICKED_LIMIT.burst);
  std::vector<HandoffVerdict> first;
  for (int i = 0; i < burst + 5; ++i)
    first.push_back(
        decide("https://elsewhere.test/" + std::to_string(i), Requester::page, NO_CLICK, budget));
  std::vector<HandoffVerdict> expected(std::size_t(burst), OPEN);
  expected.resize(std::size_t(burst) + 5, DROP);
  EXPECT_EQ(first, expected);

  // A click is not held back by what script did before it.
  EXPECT_EQ(decide("mailto:a@b.example", Requester::page, JUST_NOW, budget), OPEN);
  // Time gives one back per refill period, never more than the burst.
  EXPECT_EQ(
      decide("https://e.test/", Requester::page, NO_CLICK, budget, START + UNCLICKED_LIMIT.refill),
      OPEN);
  EXPECT_EQ(
      decide("https://e.test/", Requester::page, NO_CLICK, budget, START + UNCLICKED_LIMIT.refill),
      DROP);
  const auto much_later = START + 100 * UNCLICKED_LIMIT.refill;
  int opened = 0;
  for (int i = 0; i < burst + 3; ++i)
    opened += decide("https://e.test/", Requester::page, NO_CLICK, budget, much_later) == OPEN;
  EXPECT_EQ(opened, burst);
}

// What is dropped costs nothing: the never-handed schemes and the unclicked frames use up neither
// what the page itself may still hand over nor the click that is still to come.
TEST(DecideHandoff, DroppedRequestsSpendNothing) {
  HandoffBudget budget;
  for (int i = 0; i < 20; ++i) {
    decide("https://elsewhere.test/", Requester::frame, NO_CLICK, budget);
    decide("file:///etc/passwd", Requester::page, JUST_NOW, budget);
    decide("mailto:a@b.example", Requester::page, NO_CLICK, budget);
  }
  EXPECT_EQ(decide("https://elsewhere.test/", Requester::page, NO_CLICK, budget), OPEN);
  EXPECT_EQ(decide("mailto:a@b.example", Requester::page, JUST_NOW, budget), OPEN);
}

}  // namespace
}  // namespace orvane
