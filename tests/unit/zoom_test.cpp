/*
 * Checks how apply_zoom changes the factor in the app's managed Zoom state and hands it to the web
 * view of the window "main". Most tests step by 0.1 through the fixture's helpers, then compare
 * the stored factor and the list of zooms the fake view recorded. The comparisons have no
 * tolerance, so even a reordered sum can fail them. The tests at the end build their own app, one
 * of them without Zoom state.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "fake_shell.h"
#include "menu/zoom.h"

namespace orvane {
namespace {

using testing::FakeApp;
using testing::FakeWindow;

class ZoomTest : public ::testing::Test {
 protected:
  ZoomTest() { app.state_objects.manage<Zoom>(); }

  double factor() { return app.state<Zoom>()->factor; }
  void zoom_in() { apply_zoom(app, 0.1, false); }
  void zoom_out() { apply_zoom(app, -0.1, false); }
  void reset() { apply_zoom(app, 0.0, true); }

  FakeApp app;
  // Must stay declared after app: members are initialised in declaration order, and this
  // initialiser calls app.
  FakeWindow& win = app.add_window("main");
};

// The factors are exact doubles: the sums are not rounded, so they drift from the tenths.
TEST_F(ZoomTest, ZoomingInFromActualSizeStopsExactlyAtTwo) {
  const std::vector<double> expected = {
      1.1,
      1.2000000000000002,
      1.3000000000000003,
      1.4000000000000004,
      1.5000000000000004,
      1.6000000000000005,
      1.7000000000000006,
      1.8000000000000007,
      1.9000000000000008,
      2.0,  // the sum 2.000000000000001 is clamped
      2.0,
      2.0,
  };
  std::vector<double> stored;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    zoom_in();
    stored.push_back(factor());
  }
  EXPECT_EQ(stored, expected);
  // Applied every time, also when the factor stays at the bound.
  EXPECT_EQ(win.view.zooms, expected);
}

TEST_F(ZoomTest, ZoomingOutFromActualSizeStopsExactlyAtSixTenths) {
  // The fourth step gives 0.6000000000000001, still above the bound, so it is kept; the fifth
  // would be near 0.5 and is clamped to 0.6.
  const std::vector<double> expected = {0.9, 0.8, 0.7000000000000001, 0.6000000000000001, 0.6, 0.6};
  std::vector<double> stored;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    zoom_out();
    stored.push_back(factor());
  }
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(win.view.zooms, expected);
}

TEST_F(ZoomTest, ZoomingInFromTheLowerBoundDriftsBelowOne) {
  // Five steps, because four stop at 0.6000000000000001 and the sums below would start from
  // another double.
  for (int i = 0; i < 5; ++i) zoom_out();
  ASSERT_EQ(factor(), 0.6);
  std::vector<double> stored;
  for (int i = 0; i < 4; ++i) {
    zoom_in();
    stored.push_back(factor());
  }
  EXPECT_EQ(stored,
            (std::vector<double>{0.7, 0.7999999999999999, 0.8999999999999999, 0.9999999999999999}));
}

TEST_F(ZoomTest, ResetRestoresExactlyOneFromAnywhere) {
  for (double from : {0.9999999999999999, 2.0, 0.6, 1.0, 1.3000000000000003}) {
    SCOPED_TRACE(from);
    app.state<Zoom>()->factor = from;
    // The window is shared by all rounds, so earlier zooms must go before the exact comparison.
    win.view.zooms.clear();
    reset();
    EXPECT_EQ(factor(), 1.0);
    EXPECT_EQ(win.view.zooms, std::vector<double>{1.0});
  }
}

TEST_F(ZoomTest, ResetIgnoresTheDelta) {
  app.state<Zoom>()->factor = 1.5;
  apply_zoom(app, 0.1, true);
  EXPECT_EQ(factor(), 1.0);
}

TEST_F(ZoomTest, WithoutMainWindowTheFactorStillChangesAndIsNeverAppliedLater) {
  app.remove_window("main");
  auto& other = app.add_window("other");
  zoom_in();
  zoom_in();
  EXPECT_EQ(factor(), 1.2000000000000002);
  EXPECT_TRUE(other.view.zooms.empty());

  auto& reopened = app.add_window("main");
  EXPECT_TRUE(reopened.view.zooms.empty());
  // The step starts from the stored 1.2000000000000002, so 1.1 is the first zoom the reopened
  // window gets.
  zoom_out();
  EXPECT_EQ(reopened.view.zooms, std::vector<double>{1.1});
}

TEST_F(ZoomTest, RefusedByTheWebViewTheNewFactorIsKept) {
  win.view.fail = true;
  zoom_in();
  EXPECT_EQ(factor(), 1.1);
  win.view.fail = false;
  zoom_in();
  // The refused 1.1 is not recorded, and the second step builds on it.
  EXPECT_EQ(win.view.zooms, std::vector<double>{1.2000000000000002});
}

TEST_F(ZoomTest, DeltaThatIsNotANumberLeavesTheFactorInRange) {
  app.state<Zoom>()->factor = 1.5;
  // NaN compares false with both bounds, so a plain clamp would let it through.
  apply_zoom(app, std::numeric_limits<double>::quiet_NaN(), false);
  EXPECT_EQ(factor(), 1.5);
  EXPECT_EQ(win.view.zooms, std::vector<double>{1.5});

  apply_zoom(app, std::numeric_limits<double>::infinity(), false);
  EXPECT_EQ(factor(), 2.0);
  apply_zoom(app, -std::numeric_limits<double>::infinity(), false);
  EXPECT_EQ(factor(), 0.6);
}

TEST(ZoomWithoutState, DoesNothing) {
  FakeApp app;
  auto& win = app.add_window("main");
  apply_zoom(app, 0.1, false);
  apply_zoom(app, 0.0, true);
  EXPECT_TRUE(win.view.zooms.empty());
  // No lookup at all: the call returns before it searches for the window.
  EXPECT_TRUE(app.window_lookups.empty());
}

TEST(ThreadRule, ProgramStateUsedOffTheMainThreadStopsADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "only debug builds check the thread";
#else
  FakeApp app;
  app.state_objects.manage<Zoom>();
  app.add_window("main");
  apply_zoom(app, 0.1, false);
  // The statement runs in a child process, so this test survives the abort.
  EXPECT_DEATH(std::thread([&] { apply_zoom(app, 0.1, false); }).join(),
               "used off the main thread");
#endif
}

}  // namespace
}  // namespace orvane
