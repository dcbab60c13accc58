/*
 * Checks how a saved window record is put back on a window and how later notifications change that
 * record. The first tests call the pieces alone: restore_target turns a plan into the state to
 * wait for, judge_notification holds each notification against that target, and
 * record_notification writes a change into a WindowRecord. The last two tests drive the whole
 * plugin through on_app_start, on_window_created and on_window_event with a fake app and window.
 * There the fake's fields are set before a notification is sent, because the event only carries
 * numbers and does not change the window.
 */
#include "window/window_state_tracking.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "window/window_state.h"
#include "window/window_state_file.h"
#include "window/window_state_restore.h"
#include "window_state_test_support.h"

namespace orvane {
namespace {

using shell::PhysicalPosition;
using shell::PhysicalSize;
using shell::WindowEvent;
using testing::FakeApp;
using testing::FakeWindow;
using testing::TempFolder;
using Mode = WindowMode;

// An event fills only the part that goes with its kind. The other part is value-initialised, so
// the 0 by 0 size in a move is no real size.
WindowEvent moved(std::int32_t x, std::int32_t y) {
  return {WindowEvent::Kind::moved, {x, y}, {}};
}
WindowEvent resized(std::uint32_t width, std::uint32_t height) {
  return {WindowEvent::Kind::resized, {}, {width, height}};
}
const WindowEvent CLOSE_REQUESTED{WindowEvent::Kind::close_requested, {}, {}};

// Where the user had the window before maximising it, and the record that a close while
// maximised leaves: the maximised frame's corner in "x", "y", the place before it in "prev".
constexpr PhysicalPosition PLACED{200, 150};
constexpr PhysicalSize SIZE{1200, 800};
// Differs from SIZE so that a maximised frame wrongly recorded as the window's own size makes a
// comparison fail.
constexpr PhysicalSize SCREEN{1920, 1061};
// The current place (100, 200) and the one before it (10, 20) differ, so swapping the two pairs
// cannot go unnoticed.
const WindowRecord NORMAL{800, 600, 100, 200, 10, 20, false, true, true, false};
// Width and height are those from before maximising, 1200 by 800, not the screen's 1920 by 1061.
// Un-maximising needs them.
const WindowRecord MAXIMIZED{SIZE.width, SIZE.height, 0,    0,    PLACED.x,
                             PLACED.y,   true,        true, true, false};

TEST(WindowStateSettling, TargetIsWhereThePlanLeavesTheWindow) {
  WindowRecord fullscreen = NORMAL;
  fullscreen.fullscreen = true;
  struct Case {
    const char* what;
    WindowRecord record;
    std::uint32_t aspects;
    RestoreTarget expected;
  };
  // An empty position or size is one the restore does not wait for. When the maximised aspect is
  // masked out, the record's own 0, 0 is the maximised corner and no use to a normal window, so
  // the target takes the previous place, 200, 150, instead.
  const std::vector<Case> cases = {
      {"normal",
       NORMAL,
       StateAspects::all,
       {Mode::normal, PhysicalPosition{100, 200}, {{800, 600}}}},
      {"maximised: the desktop sizes it", MAXIMIZED, StateAspects::all, {Mode::maximized, {}, {}}},
      {"full screen", fullscreen, StateAspects::all, {Mode::fullscreen, {}, {}}},
      {"maximised record without the maximised aspect",
       MAXIMIZED,
       StateAspects::all & ~StateAspects::maximized,
       {Mode::normal, PLACED, SIZE}},
      {"size only", NORMAL, StateAspects::size, {Mode::normal, {}, {{800, 600}}}},
      {"no aspect", NORMAL, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(restore_target(plan_restore(c.record, StateAspects{c.aspects})), c.expected)
        << c.what;
}

TEST(WindowStateSettling, NotificationsAreTheRestoresUntilTheWindowSettles) {
  struct Step {
    // The mode read from the window when the event arrives. It can lag behind the event, as when
    // the maximised frame is reported while the window still says it is normal.
    Mode live;
    WindowEvent event;
    SettlingVerdict expected;
  };
  const SettlingVerdict ours{true, false};
  const SettlingVerdict ours_and_settled{true, true};
  // A notification that is not the restore's also ends the settling, so what follows counts as the
  // user's.
  const SettlingVerdict users{false, true};
  const RestoreTarget maximized{Mode::maximized, {}, {}};
  const RestoreTarget normal{Mode::normal, PhysicalPosition{100, 200}, {{800, 600}}};
  struct Case {
    const char* what;
    RestoreTarget target;
    std::vector<Step> steps;
  };
  // A maximised or full screen target does not settle on reaching its mode, since more frames may
  // follow; leaving the mode afterwards ends it. A normal target settles once each part it holds
  // has been seen: 800 by 600 alone is not enough while 100, 200 is still awaited, but is enough
  // when the target has no position.
  const std::vector<Case> cases = {
      {"maximised: state first, then the frame, then the user restores it",
       maximized,
       {{Mode::maximized, moved(0, 0), ours},
        {Mode::maximized, resized(SIZE.width, SIZE.height), ours},
        {Mode::maximized, resized(SCREEN.width, SCREEN.height), ours},
        {Mode::normal, moved(PLACED.x, PLACED.y), users}}},
      {"maximised: placed and sized first",
       maximized,
       {{Mode::normal, moved(PLACED.x, PLACED.y), ours},
        {Mode::normal, resized(SIZE.width, SIZE.height), ours},
        {Mode::maximized, moved(0, 0), ours},
        {Mode::normal, moved(300, 300), users}}},
      {"maximised: the frame before the state that goes with it",
       maximized,
       {{Mode::normal, moved(0, 0), ours},
        {Mode::normal, resized(SCREEN.width, SCREEN.height), ours},
        {Mode::maximized, moved(0, 0), ours}}},
      {"maximised: minimised on the way",
       maximized,
       {{Mode::minimized, moved(-32000, -32000), ours}, {Mode::maximized, moved(0, 0), ours}}},
      {"maximised, then made full screen by the user or a page",
       maximized,
       {{Mode::maximized, moved(0, 0), ours}, {Mode::fullscreen, resized(1920, 1080), users}}},
      {"normal: its position and size settle it",
       normal,
       {{Mode::normal, moved(100, 200), ours},
        {Mode::normal, resized(800, 600), ours_and_settled}}},
      {"normal: size first", normal, {{Mode::normal, resized(800, 600), ours}}},
      {"normal: the desktop put it elsewhere", normal, {{Mode::normal, moved(150, 220), users}}},
      {"normal: the window manager maximises new windows",
       normal,
       {{Mode::maximized, moved(0, 0), users}}},
      {"normal, where positions are the desktop's",
       {Mode::normal, {}, {{800, 600}}},
       {{Mode::normal, resized(800, 600), ours_and_settled}}},
      {"full screen",
       {Mode::fullscreen, {}, {}},
       {{Mode::normal, moved(100, 200), ours},
        {Mode::fullscreen, moved(0, 0), ours},
        {Mode::normal, moved(100, 200), users}}},
  };
  for (const auto& c : cases) {
    // One object serves all steps of a case, because the verdict depends on what came before. In
    // the full screen case the same move to 100, 200 in normal mode is the restore's at first, and
    // the user's once full screen has been reached.
    SettlingRestore settling{c.target};
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      const SettlingVerdict verdict = judge_notification(settling, step.live, step.event);
      EXPECT_EQ(verdict.restores, step.expected.restores) << c.what << ", step " << i;
      EXPECT_EQ(verdict.settled, step.expected.settled) << c.what << ", step " << i;
    }
  }
}

TEST(WindowStateTracking, RecordsWhatTheUserDid) {
  struct Case {
    const char* what;
    Mode live;
    WindowEvent event;
    std::uint32_t aspects;
    WindowRecord expected;
  };
  // A recorded move shifts the old place into the previous pair: from 100, 200 a move to 5, 6
  // leaves 5, 6 with 100, 200 behind it, and 10, 20 is dropped. A move to the place already
  // recorded changes nothing, not even the maximised flag. Sizes are taken in normal mode only, so
  // that the frames of other modes never replace the window's own size.
  const std::vector<Case> cases = {
      {"moved",
       Mode::normal,
       moved(5, 6),
       StateAspects::all,
       {800, 600, 5, 6, 100, 200, false, true, true, false}},
      {"moved into the maximised state",
       Mode::maximized,
       moved(0, 0),
       StateAspects::all,
       {800, 600, 0, 0, 100, 200, true, true, true, false}},
      {"moved to where it is recorded", Mode::maximized, moved(100, 200), StateAspects::all,
       NORMAL},
      {"moved while minimised", Mode::minimized, moved(-32000, -32000), StateAspects::all, NORMAL},
      {"moved while full screen", Mode::fullscreen, moved(0, 0), StateAspects::all, NORMAL},
      {"moved without the position aspect", Mode::normal, moved(5, 6), StateAspects::size, NORMAL},
      {"resized",
       Mode::normal,
       resized(1000, 700),
       StateAspects::all,
       {1000, 700, 100, 200, 10, 20, false, true, true, false}},
      {"resized while maximised", Mode::maximized, resized(1920, 1061), StateAspects::all, NORMAL},
      {"resized while full screen", Mode::fullscreen, resized(1920, 1080), StateAspects::all,
       NORMAL},
      {"resized while minimised", Mode::minimized, resized(0, 0), StateAspects::all, NORMAL},
      {"resized without the size aspect", Mode::normal, resized(1000, 700), StateAspects::position,
       NORMAL},
      {"close requested", Mode::normal, CLOSE_REQUESTED, StateAspects::all, NORMAL},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, as the record is changed in place.
    WindowRecord record = NORMAL;
    record_notification(record, c.live, c.event, StateAspects{c.aspects});
    EXPECT_EQ(record, c.expected) << c.what;
  }
}

// A desktop that moves the window twice on its way into the maximised state (the shadow of
// the decorations the program draws goes, then the frame settles), and once on the way back.
TEST(WindowStateTracking, SeveralMovesIntoTheMaximisedStateKeepThePlaceBefore) {
  WindowRecord record = NORMAL;
  const StateAspects all{StateAspects::all};
  record_notification(record, Mode::maximized, moved(-26, -23), all);
  // The second move while maximised replaces only the current place. Shifting again would put -26,
  // -23 into the previous pair and lose 100, 200, the place to return to.
  record_notification(record, Mode::maximized, moved(0, 0), all);
  EXPECT_EQ(record, (WindowRecord{800, 600, 0, 0, 100, 200, true, true, true, false}));
  // Back in normal mode the ordinary shift applies: the maximised corner 0, 0 becomes the previous
  // place and the flag is cleared.
  record_notification(record, Mode::normal, moved(100, 200), all);
  EXPECT_EQ(record, (WindowRecord{800, 600, 100, 200, 0, 0, false, true, true, false}));
}

TEST(WindowStateTracking, ModeOfTheLiveWindow) {
  struct Case {
    const char* what;
    bool maximized, minimized, fullscreen, page_fullscreen;
    std::vector<std::string> failing;
    Mode expected;
  };
  // Minimised and full screen each win over maximised, which can stay set beneath them. A failed
  // query reads as false, so with all four failing the result is normal although each flag is set.
  const std::vector<Case> cases = {
      {"normal", false, false, false, false, {}, Mode::normal},
      {"maximised", true, false, false, false, {}, Mode::maximized},
      {"minimised while maximised", true, true, false, false, {}, Mode::minimized},
      {"full screen while maximised", true, false, true, false, {}, Mode::fullscreen},
      {"a page's full screen", true, false, false, true, {}, Mode::fullscreen},
      {"failed queries count as no",
       true,
       true,
       true,
       true,
       {"is_maximized", "is_minimized", "is_fullscreen", "is_page_fullscreen"},
       Mode::normal},
  };
  for (const auto& c : cases) {
    FakeWindow window("main");
    window.maximized = c.maximized;
    window.minimized = c.minimized;
    window.fullscreen = c.fullscreen;
    window.page_fullscreen = c.page_fullscreen;
    window.failing = c.failing;
    EXPECT_EQ(window_mode(window), c.expected) << c.what;
  }
}

// The facility over three runs as the desktop drives it: a window remembered maximised opens
// maximised, is closed so, and comes back from maximised to where the user had put it, in
// whichever order the desktop reports the restore.
// What the desktop reports after a restore: the maximised state, the maximised frame, or the
// place and size the window was given before maximising.
enum class Report { state, frame, placed };

TEST(WindowStateSettling, MaximisedTwiceInARowKeepsThePlaceBeforeMaximising) {
  // In the orders that begin with a frame or a place, the window still says it is normal when its
  // first reports arrive.
  const std::vector<std::vector<Report>> orders = {
      {Report::state, Report::frame},
      {Report::placed, Report::state, Report::frame},
      {Report::frame, Report::state},
      {Report::placed, Report::frame, Report::state},
      {Report::state},
  };
  for (const auto& order : orders) {
    // Declared before the app, so it is destroyed after it and the folder outlives the plugin that
    // uses it.
    TempFolder roaming;
    FakeApp app;
    app.folders[shell::UserFolder::roaming_data] = roaming.path();
    app.plugins.push_back(make_window_state_plugin());
    shell::Plugin& facility = *app.plugins.back();
    const auto file = roaming.path() / "com.brevonco.orvane" / ".window-state.json";
    std::filesystem::create_directories(file.parent_path());
    // Written before the app starts, to stand for what an earlier run left behind.
    ASSERT_TRUE(save_window_records(file, {{"main", MAXIMIZED}}));
    facility.on_app_start(app);

    FakeWindow& window = app.add_window("main");
    facility.on_window_created(app, window);
    ASSERT_TRUE(window.maximized);
    // What the desktop then reports, each time reading the window as it stands.
    auto report = [&](const WindowEvent& event) { facility.on_window_event(app, window, event); };
    // The restore has asked for the maximised state, but this desktop has not carried it out yet,
    // so the window reads as normal until a state step.
    window.maximized = false;
    for (Report r : order) {
      if (r == Report::state) window.maximized = true;
      if (r == Report::frame) window.position = {0, 0}, window.size = SCREEN;
      if (r == Report::placed) window.position = PLACED, window.size = SIZE;
      // Both numbers are sent after every step, even those the step left alone, so a state step
      // can report the old place together with the new mode.
      report(moved(window.position.x, window.position.y));
      report(resized(window.size.width, window.size.height));
    }
    window.maximized = true;
    window.position = {0, 0};
    window.size = SCREEN;
    report(moved(0, 0));
    report(CLOSE_REQUESTED);
    // Nothing reported on the way may reach the record. In the order frame, state, the size 1920
    // by 1061 arrives in normal mode; taken for the user's, it would replace 1200 by 800.
    EXPECT_EQ(remembered_window(app, "main"), MAXIMIZED) << "order " << order.size();

    // The user restores it: it is back where it was, and that is recorded.
    window.maximized = false;
    window.position = PLACED;
    window.size = SIZE;
    // The maximised state was reached before, so this move is the user's: 200, 150 becomes the
    // current place and the maximised 0, 0 the previous one.
    report(moved(PLACED.x, PLACED.y));
    report(resized(SIZE.width, SIZE.height));
    report(CLOSE_REQUESTED);
    EXPECT_EQ(
        remembered_window(app, "main"),
        (WindowRecord{SIZE.width, SIZE.height, PLACED.x, PLACED.y, 0, 0, false, true, true, false}))
        << "order " << order.size();
  }
}

// Where the desktop keeps positions to itself (Wayland), nothing is invented: a new record has
// the default position, a remembered one keeps the last position known, and restoring never
// tries to move the window.
TEST(WindowStateSettling, DesktopThatKeepsPositionsToItself) {
  for (const bool remembered : {false, true}) {
    TempFolder roaming;
    FakeApp app;
    app.folders[shell::UserFolder::roaming_data] = roaming.path();
    app.plugins.push_back(make_window_state_plugin());
    shell::Plugin& facility = *app.plugins.back();
    if (remembered) {
      const auto file = roaming.path() / "com.brevonco.orvane" / ".window-state.json";
      std::filesystem::create_directories(file.parent_path());
      ASSERT_TRUE(save_window_records(file, {{"main", NORMAL}}));
    }
    facility.on_app_start(app);
    FakeWindow& window = app.add_window("main");
    window.positionable = false;
    window.position = {0, 0};
    // Reading and setting the position both fail here, yet the window must still be shown.
    window.failing = {"outer_position", "set_outer_position"};
    facility.on_window_created(app, window);
    EXPECT_TRUE(window.visible);

    window.size = {1000, 700};
    facility.on_window_event(app, window, resized(1000, 700));
    facility.on_window_event(app, window, CLOSE_REQUESTED);
    // Only the size changes. The remembered record keeps both of its places, 100, 200 and 10, 20,
    // while a new one has zeros because no position was ever learnt.
    const WindowRecord expected =
        remembered ? WindowRecord{1000, 700, 100, 200, 10, 20, false, true, true, false}
                   : WindowRecord{1000, 700, 0, 0, 0, 0, false, true, true, false};
    EXPECT_EQ(remembered_window(app, "main"), expected) << remembered;
  }
}

}  // namespace
}  // namespace orvane
