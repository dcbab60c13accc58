#include "window/handoff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using shell::Requester;

constexpr auto OPEN = HandoffVerdict::open;
constexpr auto DROP = HandoffVerdict::drop;
const HandoffClock::time_point START{};

HandoffVerdict decide(const std::string& text, Requester from, bool clicked, HandoffBudget& budget,
                      HandoffClock::time_point now = START) {
  auto url = shell::parse_url(text);
  EXPECT_TRUE(url) << text;
  return decide_handoff(*url, from, clicked, budget, now);
}

TEST(DecideHandoff, FollowsTheRequesterTheClickAndTheScheme) {
  struct Case {
    std::string url;
    Requester from;
    bool clicked;
    HandoffVerdict verdict;
  };
  const auto page = Requester::page, frame = Requester::frame, unknown = Requester::unknown;
  const std::vector<Case> cases = {
      // The page itself: web addresses without a click, anything else only with one.
      {"https://elsewhere.test/sign-in?next=%2F", page, false, OPEN},
      {"http://elsewhere.test/", page, false, OPEN},
      {"mailto:someone@example.com", page, false, DROP},
      {"tel:+15550100", page, false, DROP},
      {"lawtool://matter/42", page, false, DROP},
      {"mailto:someone@example.com", page, true, OPEN},
      {"lawtool://matter/42", page, true, OPEN},
      {"ws://elsewhere.test/", page, true, OPEN},
      // A frame, or whoever the shell could not name, needs a click for anything at all.
      {"https://elsewhere.test/", frame, false, DROP},
      {"https://elsewhere.test/", unknown, false, DROP},
      {"mailto:someone@example.com", frame, false, DROP},
      {"smb://files.example/share", unknown, false, DROP},
      {"https://elsewhere.test/", frame, true, OPEN},
      {"mailto:someone@example.com", unknown, true, OPEN},
      // Never handed over, click or not.
      {"file:///home/u/.ssh/id_rsa", page, true, DROP},
      {"javascript:alert(1)", page, true, DROP},
      {"data:text/html,<p>x</p>", page, true, DROP},
      {"blob:https://elsewhere.test/6f1c", page, true, DROP},
      {"about:blank", page, true, DROP},
      {"orvane://localhost/offline.html", page, true, DROP},
  };
  for (const auto& c : cases) {
    HandoffBudget budget;
    EXPECT_EQ(decide(c.url, c.from, c.clicked, budget), c.verdict)
        << c.url << " from " << int(c.from) << (c.clicked ? " clicked" : "");
  }
}

TEST(DecideHandoff, ABurstWithoutAClickIsCutOffAndEarnsItsWayBack) {
  HandoffBudget budget;
  const int burst = int(UNCLICKED_LIMIT.burst);
  std::vector<HandoffVerdict> first;
  for (int i = 0; i < burst + 5; ++i)
    first.push_back(
        decide("https://elsewhere.test/" + std::to_string(i), Requester::page, false, budget));
  std::vector<HandoffVerdict> expected(std::size_t(burst), OPEN);
  expected.resize(std::size_t(burst) + 5, DROP);
  EXPECT_EQ(first, expected);

  // A click is not held back by what script did before it.
  EXPECT_EQ(decide("mailto:a@b.example", Requester::page, true, budget), OPEN);
  // Time gives one back per refill period, never more than the burst.
  EXPECT_EQ(
      decide("https://e.test/", Requester::page, false, budget, START + UNCLICKED_LIMIT.refill),
      OPEN);
  EXPECT_EQ(
      decide("https://e.test/", Requester::page, false, budget, START + UNCLICKED_LIMIT.refill),
      DROP);
  const auto much_later = START + 100 * UNCLICKED_LIMIT.refill;
  int opened = 0;
  for (int i = 0; i < burst + 3; ++i)
    opened += decide("https://e.test/", Requester::page, false, budget, much_later) == OPEN;
  EXPECT_EQ(opened, burst);
}

TEST(DecideHandoff, OneClickOpensAFewNotAStream) {
  HandoffBudget budget;
  int opened = 0;
  for (int i = 0; i < 50; ++i)
    opened += decide("https://elsewhere.test/popup", Requester::frame, true, budget) == OPEN;
  EXPECT_EQ(opened, int(CLICKED_LIMIT.burst));
  EXPECT_EQ(decide("https://elsewhere.test/", Requester::frame, true, budget,
                   START + CLICKED_LIMIT.refill),
            OPEN);
}

// What is dropped costs nothing: the never-handed schemes and the unclicked frames do not use up
// what the page itself may still hand over.
TEST(DecideHandoff, DroppedRequestsDoNotSpendTheAllowance) {
  HandoffBudget budget;
  for (int i = 0; i < 20; ++i) {
    decide("https://elsewhere.test/", Requester::frame, false, budget);
    decide("file:///etc/passwd", Requester::page, true, budget);
    decide("mailto:a@b.example", Requester::page, false, budget);
  }
  EXPECT_EQ(decide("https://elsewhere.test/", Requester::page, false, budget), OPEN);
  EXPECT_EQ(decide("mailto:a@b.example", Requester::page, true, budget), OPEN);
}

}  // namespace
}  // namespace orvane
