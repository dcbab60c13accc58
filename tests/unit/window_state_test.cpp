/*
 * Checks how a window's size, position and state survive from one run to the next, using a fake
 * app and fake windows that log the setters called on them. The first tests take the stages alone:
 * a record becomes a plan of steps, the plan is applied to a window, and a live window is read
 * back into a record. The fixture tests then drive the facility through the shell's hooks in the
 * order start, window created, window events, exit, with a JSON file in a temporary folder
 * carrying records between runs. Queries can be made to fail by name, which shows both what a
 * failure leaves untouched and which queries are skipped.
 */
#include "window/window_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "window/window_state_file.h"
#include "window/window_state_restore.h"
#include "window_state_test_support.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using shell::Monitor;
using shell::PhysicalPosition;
using shell::PhysicalSize;
using shell::WindowEvent;
using testing::FakeApp;
using testing::FakeWindow;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

using Calls = std::vector<std::string>;

// Turns a step and its values into a short text, so that a whole plan can be compared, and printed
// on failure, as a list of strings. The visitor needs an overload for each alternative of the
// variant, so a new kind of step does not compile here until it has a text.
std::string describe(const RestoreStep& step) {
  struct Describe {
    std::string operator()(const restore_step::SetDecorated& s) const {
      return s.decorated ? "decorate" : "undecorate";
    }
    // Prints the recorded origin and the target separately because they differ for a maximised
    // record: MAXIMIZED gives "place 0,0 800x600 at -1500,300", while NORMAL has 100,200 in both
    // places.
    std::string operator()(const restore_step::Place& s) const {
      return "place " + std::to_string(s.origin.x) + "," + std::to_string(s.origin.y) + " " +
             std::to_string(s.size.width) + "x" + std::to_string(s.size.height) + " at " +
             std::to_string(s.target.x) + "," + std::to_string(s.target.y);
    }
    std::string operator()(const restore_step::SetInnerSize& s) const {
      return "size " + std::to_string(s.size.width) + "x" + std::to_string(s.size.height);
    }
    std::string operator()(const restore_step::Maximize&) const { return "maximize"; }
    std::string operator()(const restore_step::SetFullscreen& s) const {
      return s.fullscreen ? "fullscreen on" : "fullscreen off";
    }
    std::string operator()(const restore_step::ShowAndFocus&) const { return "show"; }
  };
  return std::visit(Describe{}, step);
}

Calls describe(const std::vector<RestoreStep>& plan) {
  Calls out;
  for (const auto& step : plan) out.push_back(describe(step));
  return out;
}

// The new position travels in the event itself and the fake window's own position is left alone,
// so a test can tell whether a record took its value from the event or from the window.
WindowEvent moved(std::int32_t x, std::int32_t y) {
  return {WindowEvent::Kind::moved, {x, y}, {}};
}
WindowEvent resized(std::uint32_t width, std::uint32_t height) {
  return {WindowEvent::Kind::resized, {}, {width, height}};
}
const WindowEvent CLOSE_REQUESTED{WindowEvent::Kind::close_requested, {}, {}};

// An ordinary window: normal, decorated, on screen; a maximised one as the system reports it.
const WindowRecord NORMAL{800, 600, 100, 200, 10, 20, false, true, true, false};
// The values run width, height, x, y, prev_x, prev_y, then maximised, visible, decorated and full
// screen. Here 0,0 is where the maximised window stands and -1500,300 is where it stood before.
const WindowRecord MAXIMIZED{800, 600, 0, 0, -1500, 300, true, true, true, false};

// The order matters as much as the content: placing comes before maximising, and showing comes
// last, so the window appears in its final state. A hidden record and a mask without the
// visibility aspect both end the plan without "show".
TEST(WindowStatePlan, AppliesTheEnabledAspectsInOrder) {
  WindowRecord hidden = NORMAL;
  hidden.visible = false;
  hidden.decorated = false;
  hidden.fullscreen = true;
  struct Case {
    const char* what;
    WindowRecord record;
    std::uint32_t aspects;
    Calls expected;
  };
  // Masks are built by taking one bit out of StateAspects::all or by naming a single bit. The
  // position-only case shows that a maximised record still aims at its previous position,
  // -1500,300, even when the maximised aspect is off.
  const std::vector<Case> cases = {
      {"normal window, every aspect",
       NORMAL,
       StateAspects::all,
       {"decorate", "place 100,200 800x600 at 100,200", "size 800x600", "fullscreen off", "show"}},
      {"maximised: placed where it stood before, sized, then maximised",
       MAXIMIZED,
       StateAspects::all,
       {"decorate", "place 0,0 800x600 at -1500,300", "size 800x600", "maximize", "fullscreen off",
        "show"}},
      {"hidden, undecorated, full screen: not shown",
       hidden,
       StateAspects::all,
       {"undecorate", "place 100,200 800x600 at 100,200", "size 800x600", "fullscreen on"}},
      {"size only", MAXIMIZED, StateAspects::size, {"size 800x600"}},
      {"position only, maximised record",
       MAXIMIZED,
       StateAspects::position,
       {"place 0,0 800x600 at -1500,300"}},
      {"without the maximised aspect",
       MAXIMIZED,
       StateAspects::all & ~StateAspects::maximized,
       {"decorate", "place 0,0 800x600 at -1500,300", "size 800x600", "fullscreen off", "show"}},
      {"without the visibility aspect",
       NORMAL,
       StateAspects::all & ~StateAspects::visible,
       {"decorate", "place 100,200 800x600 at 100,200", "size 800x600", "fullscreen off"}},
      {"no aspect", NORMAL, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(describe(plan_restore(c.record, StateAspects{c.aspects})), c.expected) << c.what;
}

// Corners are tested, not overlap, and a monitor includes its left and top edges but not its right
// and bottom ones. A rectangle that surrounds a monitor with no corner on it therefore counts as
// off screen.
TEST(WindowStatePlan, RectangleCountsAsOnScreenWhenAnyCornerLiesOnAMonitor) {
  const Monitor primary{{0, 0}, {1920, 1080}};
  const Monitor left{{-1920, 0}, {1920, 1080}};
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so negating that
  // literal would give a wider type, which braces refuse to narrow.
  const Monitor far_left{{-2147483647 - 1, 0}, {1000, 1080}};
  struct Case {
    const char* what;
    PhysicalPosition origin;
    PhysicalSize size;
    std::vector<Monitor> monitors;
    bool on;
  };
  // The right and bottom corners are origin plus size: -700,-500 with 800x600 ends at 100,100, on
  // the primary monitor. In the far-left case 2147483000 + 1000 is 2147484000, which wrapped to 32
  // bits would be -2147483296, 352 pixels inside that monitor. A width of 4294967295 read as
  // signed would be -1 and put a corner on the left monitor.
  const std::vector<Case> cases = {
      {"inside the primary monitor", {100, 100}, {800, 600}, {primary}, true},
      {"covering the monitor exactly", {0, 0}, {1920, 1080}, {primary}, true},
      {"only the bottom-right corner on it", {-700, -500}, {800, 600}, {primary}, true},
      {"only the top-right corner on it", {-700, 1000}, {800, 600}, {primary}, true},
      {"bottom-right corner exactly on its origin", {-800, -600}, {800, 600}, {primary}, true},
      {"touching the right edge, which is outside", {1920, 0}, {800, 600}, {primary}, false},
      {"touching the bottom edge, which is outside", {0, 1080}, {800, 600}, {primary}, false},
      {"entirely right of every monitor", {5000, 100}, {800, 600}, {primary, left}, false},
      {"on a monitor left of the primary one", {-1800, 100}, {800, 600}, {primary, left}, true},
      {"monitor left of the primary one removed", {-1800, 100}, {800, 600}, {primary}, false},
      {"no monitors", {100, 100}, {800, 600}, {}, false},
      {"monitor of no size", {0, 0}, {800, 600}, {Monitor{{0, 0}, {0, 0}}}, false},
      {"larger than the monitor, no corner on it", {-10, -10}, {3000, 3000}, {primary}, false},
      // Wrapped round in 32 bits, the right-hand corners would land on a monitor at the far
      // left of the desktop.
      {"right edge beyond the 32-bit range", {2147483000, 0}, {1000, 600}, {far_left}, false},
      {"width beyond the signed range", {0, 10}, {4294967295u, 600}, {left}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rectangle_on_monitors(c.origin, c.size, c.monitors), c.on) << c.what;
}

// A failed step skips the ones after it, except that showing is still tried if the plan holds it,
// since a half-restored window is better than one that stays invisible. The hidden record has no
// such step, so its window stays hidden after a failure too.
TEST(WindowStatePlan, FailingStepEndsTheRestoreButTheWindowIsStillShown) {
  WindowRecord hidden = MAXIMIZED;
  hidden.visible = false;
  struct Case {
    const char* failing;
    WindowRecord record;
    Calls expected;
  };
  // The fake logs a setter only when it succeeds, so the failing one is missing from its own list.
  // Failing available_monitors stops the restore at the placing step, because without the monitors
  // the rectangle can't be checked.
  const std::vector<Case> cases = {
      {"",
       MAXIMIZED,
       {"set_decorated", "set_outer_position", "set_inner_size", "maximize", "set_fullscreen",
        "show_and_focus"}},
      {"set_decorated", MAXIMIZED, {"show_and_focus"}},
      {"available_monitors", MAXIMIZED, {"set_decorated", "show_and_focus"}},
      {"set_outer_position", MAXIMIZED, {"set_decorated", "show_and_focus"}},
      {"set_inner_size", MAXIMIZED, {"set_decorated", "set_outer_position", "show_and_focus"}},
      {"maximize",
       MAXIMIZED,
       {"set_decorated", "set_outer_position", "set_inner_size", "show_and_focus"}},
      {"set_fullscreen",
       MAXIMIZED,
       {"set_decorated", "set_outer_position", "set_inner_size", "maximize", "show_and_focus"}},
      {"show_and_focus",
       MAXIMIZED,
       {"set_decorated", "set_outer_position", "set_inner_size", "maximize", "set_fullscreen"}},
      {"set_inner_size", hidden, {"set_decorated", "set_outer_position"}},
  };
  for (const auto& c : cases) {
    FakeWindow window("main");
    // The second monitor lies to the left of the primary one and holds the previous position,
    // -1500,300.
    window.monitors = {{{0, 0}, {1920, 1080}}, {{-1920, 0}, {1920, 1080}}};
    if (*c.failing) window.failing = {c.failing};
    // A default StateAspects enables all the aspects, as the full list of calls in the first case
    // shows.
    auto result = apply_restore_plan(window, plan_restore(c.record, StateAspects{}));
    EXPECT_EQ(window.calls, c.expected) << c.failing;
    if (*c.failing)
      EXPECT_EQ(result.error().message, std::string(c.failing) + " failed");
    else
      EXPECT_TRUE(result);
  }
}

// Reading a live window overwrites just what the enabled aspects cover, and geometry only while
// the window is in its normal state. The previous position, 10,20 here, is not changed by this
// path; move events are what shift it.
TEST(WindowStateUpdate, ReadsTheLiveWindowForTheEnabledAspects) {
  const WindowRecord before{800, 600, 100, 200, 10, 20, false, true, true, false};
  struct Case {
    const char* what;
    std::uint32_t aspects;
    std::function<void(FakeWindow&)> setup;
    WindowRecord expected;
  };
  const std::vector<Case> cases = {
      {"normal window",
       StateAspects::all,
       [](FakeWindow& w) {
         w.size = {1024, 768};
         w.position = {-50, 60};
         w.decorated = false;
       },
       {1024, 768, -50, 60, 10, 20, false, true, false, false}},
      {"maximised: geometry kept",
       StateAspects::all,
       [](FakeWindow& w) {
         // The maximised size and place must not replace 800x600 at 100,200, or leaving the
         // maximised state after the next start would have no normal geometry to return to.
         w.maximized = true;
         w.size = {1920, 1080};
         w.position = {0, 0};
       },
       {800, 600, 100, 200, 10, 20, true, true, true, false}},
      {"minimised: geometry kept",
       StateAspects::all,
       [](FakeWindow& w) {
         // A minimised window reports a placeholder place far off the desktop and no size; stored,
         // they would bring the window back out of sight.
         w.minimized = true;
         w.size = {0, 0};
         w.position = {-32000, -32000};
       },
       {800, 600, 100, 200, 10, 20, false, true, true, false}},
      {"a size of nothing is not stored",
       StateAspects::all,
       [](FakeWindow& w) {
         // One zero side is enough to drop the whole size: the height stays 600 rather than
         // becoming 700. The position is judged separately and is still taken.
         w.size = {0, 700};
         w.position = {5, 6};
       },
       {800, 600, 5, 6, 10, 20, false, true, true, false}},
      {"visibility only: no maximised or minimised query",
       StateAspects::visible,
       [](FakeWindow& w) {
         w.visible = false;
         // These queries fail if asked, and a failure would fail the update, so success proves
         // that they were not made.
         w.failing = {"is_maximized", "is_minimized", "inner_size", "outer_position"};
       },
       {800, 600, 100, 200, 10, 20, false, false, true, false}},
      {"full screen: geometry kept",
       StateAspects::all,
       [](FakeWindow& w) {
         w.fullscreen = true;
         w.size = {1920, 1080};
         w.position = {0, 0};
       },
       {800, 600, 100, 200, 10, 20, false, true, true, true}},
      {"a page's full screen: neither remembered nor its geometry",
       StateAspects::all,
       [](FakeWindow& w) {
         // Full screen entered by page content is temporary, so the record's full screen flag
         // stays false while the geometry is still protected from the 1920x1080 reading.
         w.page_fullscreen = true;
         w.size = {1920, 1080};
         w.position = {0, 0};
       },
       {800, 600, 100, 200, 10, 20, false, true, true, false}},
      {"a desktop that keeps positions to itself: the last one known stays",
       StateAspects::all,
       [](FakeWindow& w) {
         // Where positions can't be had, outer_position must not be asked at all, since its
         // failure would also lose the new size, 1024x768.
         w.positionable = false;
         w.size = {1024, 768};
         w.failing = {"outer_position"};
       },
       {1024, 768, 100, 200, 10, 20, false, true, true, false}},
      {"maximised aspect only: no minimised query",
       StateAspects::maximized,
       [](FakeWindow& w) {
         w.maximized = true;
         // Whether the window is minimised matters only for geometry, so the maximised aspect
         // alone must not ask.
         w.failing = {"is_minimized"};
       },
       {800, 600, 100, 200, 10, 20, true, true, true, false}},
  };
  for (const auto& c : cases) {
    FakeWindow window("main");
    // A fake window starts hidden, while the expected records are mostly visible. Setting this
    // before the case's own setup lets the visibility case turn it off again.
    window.visible = true;
    c.setup(window);
    WindowRecord record = before;
    EXPECT_TRUE(update_record_from_window(record, window, StateAspects{c.aspects})) << c.what;
    EXPECT_EQ(record, c.expected) << c.what;
  }
}

// The update is all or nothing. Whichever query fails, values already read from the others must
// not reach the record, or it would mix two states of the window.
TEST(WindowStateUpdate, FailedQueryLeavesTheRecordAsItWas) {
  for (const char* failing : {"is_maximized", "is_minimized", "is_fullscreen", "is_page_fullscreen",
                              "is_decorated", "is_visible", "inner_size", "outer_position"}) {
    FakeWindow window("main");  // hidden and larger than remembered: every query changes something
    window.size = {1024, 768};
    window.failing = {failing};
    WindowRecord record = NORMAL;
    auto result = update_record_from_window(record, window, StateAspects{});
    ASSERT_FALSE(result) << failing;
    EXPECT_EQ(result.error().message, std::string(failing) + " failed");
    EXPECT_EQ(record, NORMAL) << failing;
  }
}

// The facility as the shell drives it, with its file under a temporary roaming folder.
class WindowStateFacility : public ::testing::Test {
 protected:
  // Registers the facility without starting it, so that a test can first write a file or change
  // the folders and then call on_app_start itself.
  WindowStateFacility() {
    app.folders[shell::UserFolder::roaming_data] = roaming.path();
    app.plugins.push_back(make_window_state_plugin());
  }

  // Relies on the facility being the last plugin added; a test that adds another after it would
  // get that one here.
  shell::Plugin& facility() { return *app.plugins.back(); }
  fs::path file() const { return roaming.path() / "com.brevonco.orvane" / ".window-state.json"; }

  // Tests call this before on_app_start so that the file is in place when the facility starts. The
  // folder has to be made first, as the temporary one begins empty.
  void remember(const WindowRecords& records) {
    fs::create_directories(file().parent_path());
    ASSERT_TRUE(save_window_records(file(), records));
  }

  // A window as the shell creates it: hidden until the facility shows it.
  FakeWindow& create(const std::string& label = "main") {
    // Size and position are set before the hook runs, because with nothing remembered the hook
    // takes the first record from the live window. Hence the 1280x720 at 30,40 in many
    // expectations below.
    FakeWindow& window = app.add_window(label);
    window.size = {1280, 720};
    window.position = {30, 40};
    facility().on_window_created(app, window);
    return window;
  }

  void send(FakeWindow& window, const WindowEvent& event) {
    facility().on_window_event(app, window, event);
  }

  // A missing label fails the test but still returns a default record, so the remaining checks can
  // run without reading an empty optional.
  WindowRecord record(const std::string& label = "main") {
    auto found = remembered_window(app, label);
    EXPECT_TRUE(found) << label;
    return found.value_or(WindowRecord{});
  }

  // Text that doesn't parse comes back as an empty set, so a comparison with expected records
  // fails instead of throwing.
  WindowRecords saved() {
    return parse_window_records(read_text(file())).value_or(WindowRecords{});
  }

  // Declared before the app because members are destroyed in reverse order: the app and its plugin
  // go first, while the folder still exists.
  TempFolder roaming;
  FakeApp app;
};

// Points the roaming folder at a path that doesn't exist yet, so the save at exit has to create
// the missing levels. The window is removed before the exit, so what is written comes from the
// record kept since creation.
TEST_F(WindowStateFacility, FirstRunRecordsTheWindowShowsItAndCreatesTheFile) {
  fs::path deeper = roaming.path() / "not" / "there";
  app.folders[shell::UserFolder::roaming_data] = deeper;
  facility().on_app_start(app);
  FakeWindow& window = create();

  EXPECT_EQ(window.calls, Calls{"show_and_focus"});
  EXPECT_TRUE(window.visible && window.focused);
  const WindowRecord live{1280, 720, 30, 40, 0, 0, false, true, true, false};
  EXPECT_EQ(record(), live);

  app.remove_window("main");
  facility().on_app_exit(app);
  EXPECT_EQ(parse_window_records(read_text(deeper / "com.brevonco.orvane" / ".window-state.json")),
            (WindowRecords{{"main", live}}));
}

// A signal ends the run with its window still open: the file gets the window as it is then.
TEST_F(WindowStateFacility, AnInterruptedRunSavesTheOpenWindowAsItIs) {
  facility().on_app_start(app);
  FakeWindow& window = create();
  // No move or resize event is sent, so these values can reach the file only by reading the
  // window. That is also why the previous position in the expected record stays 0,0.
  window.size = {1100, 700};
  window.position = {-300, 15};
  send(window, WindowEvent{WindowEvent::Kind::close_requested, {}, {}});
  facility().on_app_interrupted(app);
  EXPECT_EQ(saved(),
            (WindowRecords{{"main", {1100, 700, -300, 15, 0, 0, false, true, true, false}}}));
}

TEST_F(WindowStateFacility, RestoresTheRememberedWindow) {
  WindowRecord remembered{1024, 700, -1800, 120, 0, 0, false, true, false, false};
  remember({{"main", remembered}});
  facility().on_app_start(app);
  // Added by hand rather than with create(), because the left monitor must be known before the
  // hook checks the remembered rectangle against it.
  FakeWindow& window = app.add_window("main");
  window.monitors = {{{0, 0}, {1920, 1080}}, {{-1920, 0}, {1920, 1080}}};
  facility().on_window_created(app, window);

  EXPECT_EQ(window.calls, (Calls{"set_decorated", "set_outer_position", "set_inner_size",
                                 "set_fullscreen", "show_and_focus"}));
  EXPECT_EQ(window.position, (PhysicalPosition{-1800, 120}));
  EXPECT_EQ(window.size, (PhysicalSize{1024, 700}));
  EXPECT_FALSE(window.decorated);
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(record(), remembered);
}

// The rectangle runs from -1800 to -776, wholly left of the one monitor. Unlike a failed query,
// this skips only the placing: the later steps still run, and the window keeps its own 30,40.
TEST_F(WindowStateFacility, RememberedRectangleOffEveryMonitorIsSizedButNotPlaced) {
  remember({{"main", WindowRecord{1024, 700, -1800, 120, 0, 0, false, true, true, false}}});
  facility().on_app_start(app);
  FakeWindow& window = create();  // one monitor at the origin: the left one was removed
  EXPECT_EQ(window.calls,
            (Calls{"set_decorated", "set_inner_size", "set_fullscreen", "show_and_focus"}));
  EXPECT_EQ(window.position, (PhysicalPosition{30, 40}));
  EXPECT_EQ(window.size, (PhysicalSize{1024, 700}));
}

TEST_F(WindowStateFacility, HiddenRecordRestoresGeometryWithoutShowing) {
  WindowRecord hidden = NORMAL;
  hidden.visible = false;
  remember({{"main", hidden}});
  facility().on_app_start(app);
  FakeWindow& window = create();
  EXPECT_EQ(window.calls,
            (Calls{"set_decorated", "set_outer_position", "set_inner_size", "set_fullscreen"}));
  EXPECT_FALSE(window.visible);
}

// A default record is what gets stored when a live window can't be read, so restoring from it
// would apply meaningless geometry. The window is read afresh instead, and records under other
// labels are kept.
TEST_F(WindowStateFacility, DefaultRecordCountsAsNothingRemembered) {
  remember({{"main", WindowRecord{}}, {"other", NORMAL}});
  facility().on_app_start(app);
  FakeWindow& window = create();
  EXPECT_EQ(window.calls, Calls{"show_and_focus"});
  EXPECT_EQ(record(), (WindowRecord{1280, 720, 30, 40, 0, 0, false, true, true, false}));
  EXPECT_EQ(record("other"), NORMAL);
}

TEST_F(WindowStateFacility, UnreadableLiveWindowStoresTheDefaultRecordAndStillShowsIt) {
  facility().on_app_start(app);
  FakeWindow& window = app.add_window("main");
  // One failing query is enough to discard the whole reading, even though the size and position
  // could have been had.
  window.failing = {"is_decorated"};
  facility().on_window_created(app, window);
  EXPECT_EQ(window.calls, Calls{"show_and_focus"});
  EXPECT_EQ(record(), WindowRecord{});
}

// Stray text after the object makes the file unusable, and the run goes on as if nothing were
// remembered. Starting and creating a window must not write, so the user's file survives until the
// exit replaces it.
TEST_F(WindowStateFacility, MalformedFileIsLeftAloneUntilTheNextOrderlyExit) {
  fs::create_directories(file().parent_path());
  const std::string broken = "{\"main\": {\"width\": 800}} trailing";
  write_text(file(), broken);
  facility().on_app_start(app);
  FakeWindow& window = create();
  EXPECT_EQ(window.calls, Calls{"show_and_focus"});
  EXPECT_EQ(read_text(file()), broken);

  facility().on_app_exit(app);
  EXPECT_EQ(saved().size(), 1u);
}

TEST_F(WindowStateFacility, MovesAreRecordedUnlessTheWindowIsMinimised) {
  facility().on_app_start(app);
  FakeWindow& window = create();

  // A recorded move shifts the old position into prev_x and prev_y: 30,40 moves there as 150,250
  // becomes current. Maximising relies on this, as its own move event pushes the normal position
  // into that pair.
  send(window, moved(150, 250));
  EXPECT_EQ(record().x, 150);
  EXPECT_EQ(record().y, 250);
  EXPECT_EQ(record().prev_x, 30);
  EXPECT_EQ(record().prev_y, 40);

  window.minimized = true;
  send(window, moved(-32000, -32000));
  EXPECT_EQ(record().x, 150);
  EXPECT_EQ(record().prev_x, 30);

  // The window is still flagged as minimised here, but the query can't say so. The move is then
  // recorded rather than lost, and 150 becomes the previous x.
  window.failing = {"is_minimized"};  // counts as not minimised
  send(window, moved(-300, 10));
  EXPECT_EQ(record().x, -300);
  EXPECT_EQ(record().prev_x, 150);
}

TEST_F(WindowStateFacility, ResizesAreRecordedUnlessTheWindowIsMaximisedOrMinimised) {
  facility().on_app_start(app);
  FakeWindow& window = create();

  send(window, resized(1000, 700));
  EXPECT_EQ(record().width, 1000u);
  EXPECT_EQ(record().height, 700u);

  // The size is guarded in both states, whereas a move is recorded while maximised. Both events in
  // this stretch must leave 1000x700 in place.
  window.maximized = true;
  send(window, resized(1920, 1080));
  window.maximized = false;
  window.minimized = true;
  send(window, resized(0, 0));
  EXPECT_EQ(record().width, 1000u);

  window.failing = {"is_maximized", "is_minimized"};  // count as neither
  send(window, resized(900, 500));
  EXPECT_EQ(record().width, 900u);
  EXPECT_EQ(record().height, 500u);

  // Only a close request reads the window again; by the time it is destroyed there is nothing
  // sensible to ask, so the record stays as it was.
  send(window, WindowEvent{WindowEvent::Kind::destroyed, {}, {}});
  EXPECT_EQ(record().width, 900u);
}

TEST(WindowStateTracking, FollowsTheAspects) {
  WindowRecordTable table;
  RestoreGuard guard;
  FakeWindow window("main");
  table.records["main"] = NORMAL;
  // The masks are crossed on purpose: a move with only the size aspect, then a resize with only
  // the position aspect. Neither may touch the record.
  track_window_event(table, guard, window, moved(1, 2), StateAspects{StateAspects::size});
  track_window_event(table, guard, window, resized(3, 4), StateAspects{StateAspects::position});
  EXPECT_EQ(table.records["main"], NORMAL);
}

// A window maximised, then closed: the record keeps the normal geometry, and the next run
// places the window there before maximising it.
TEST_F(WindowStateFacility, MaximisedWindowComesBackWhereItWasBeforeMaximising) {
  facility().on_app_start(app);
  FakeWindow& window = create();
  send(window, moved(100, 200));
  send(window, resized(800, 600));

  window.maximized = true;
  window.position = {0, 0};
  window.size = {1920, 1050};
  // The system's move on maximising puts 0,0 in the current position and 100,200 in the previous
  // one, while the resize is ignored. This gives the saved record 800x600, 0,0 and 100,200.
  send(window, moved(0, 0));
  send(window, resized(1920, 1050));
  send(window, CLOSE_REQUESTED);
  app.remove_window("main");
  facility().on_app_exit(app);
  EXPECT_EQ(saved(),
            (WindowRecords{{"main", {800, 600, 0, 0, 100, 200, true, true, true, false}}}));

  FakeApp next;
  // The second app shares only the folder, so what it restores can have come from nowhere but the
  // file.
  next.folders = app.folders;
  next.plugins.push_back(make_window_state_plugin());
  next.plugins.back()->on_app_start(next);
  FakeWindow& again = next.add_window("main");
  next.plugins.back()->on_window_created(next, again);
  EXPECT_EQ(again.calls, (Calls{"set_decorated", "set_outer_position", "set_inner_size", "maximize",
                                "set_fullscreen", "show_and_focus"}));
  EXPECT_EQ(again.position, (PhysicalPosition{100, 200}));
  EXPECT_EQ(again.size, (PhysicalSize{800, 600}));
  EXPECT_TRUE(again.maximized);
}

// Both the events and the reading at the close request have to ignore the minimised geometry; if
// either took it, -32000 or a size of 0 would be saved. The previous position is 30,40 from the
// one real move.
TEST_F(WindowStateFacility, WindowClosedWhileMinimisedKeepsItsNormalGeometry) {
  facility().on_app_start(app);
  FakeWindow& window = create();
  send(window, moved(300, 200));
  window.minimized = true;
  window.position = {-32000, -32000};
  window.size = {0, 0};
  send(window, moved(-32000, -32000));
  send(window, resized(0, 0));
  send(window, CLOSE_REQUESTED);
  EXPECT_EQ(record(), (WindowRecord{1280, 720, 300, 200, 30, 40, false, true, true, false}));
}

TEST_F(WindowStateFacility, CloseRequestWithAFailingQueryChangesNothing) {
  facility().on_app_start(app);
  FakeWindow& window = create();
  const WindowRecord before = record();
  // This new position can be read without trouble, yet it must be dropped together with the failed
  // visibility query.
  window.position = {500, 500};
  window.failing = {"is_visible"};
  send(window, CLOSE_REQUESTED);
  EXPECT_EQ(record(), before);
}

TEST_F(WindowStateFacility, ExitWritesClosedWindowsAsRequestedAndOpenOnesAsTheyAre) {
  // No window with this label is opened during the run, so its record has to pass from the old
  // file to the new one unchanged.
  const WindowRecord other{640, 480, -2000, -300, -2100, -400, false, false, true, false};
  remember({{"other", other}});
  facility().on_app_start(app);

  FakeWindow& closed = create("main");
  closed.position = {70, 80};
  send(closed, CLOSE_REQUESTED);
  closed.position = {999, 999};  // after the close request: not what the user left
  app.remove_window("main");

  // A window still open at exit, as after "&Exit", is read once more.
  FakeWindow& open = create("tools");
  // Changed after creation with no event sent, so the file can show 300x200 at 5,6 only if the
  // exit reads open windows again.
  open.size = {300, 200};
  open.position = {5, 6};
  facility().on_app_exit(app);

  EXPECT_EQ(saved(), (WindowRecords{
                         {"main", {1280, 720, 70, 80, 0, 0, false, true, true, false}},
                         {"other", other},
                         {"tools", {300, 200, 5, 6, 0, 0, false, true, true, false}},
                     }));
}

// Open windows are read before the file is written, and a failure there stops the save, so the
// earlier file stays byte for byte. The command takes the same path and hands the error to its
// caller.
TEST_F(WindowStateFacility, FailedUpdateAtExitWritesNothing) {
  remember({{"main", NORMAL}});
  const std::string before = read_text(file());
  facility().on_app_start(app);
  FakeWindow& window = create();
  window.failing = {"is_fullscreen"};
  facility().on_app_exit(app);
  EXPECT_EQ(read_text(file()), before);

  auto refused = save_window_state(app, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "is_fullscreen failed");
}

// Without a roaming folder there is no path for the file. The run still starts, opens a window and
// exits, and the command reports a failure instead of writing somewhere else.
TEST_F(WindowStateFacility, UnknownRoamingFolderStartsEmptyAndSavesNothing) {
  app.folders.clear();
  facility().on_app_start(app);
  create();
  facility().on_app_exit(app);
  EXPECT_FALSE(save_window_state(app, std::nullopt));
  EXPECT_FALSE(fs::exists(roaming.path() / "com.brevonco.orvane"));
}

// Notifications caused by the restore itself, which the shell delivers from inside a setter, must
// not be recorded.
TEST_F(WindowStateFacility, NotificationsDuringARestoreAreNotRecorded) {
  class ReportingWindow : public FakeWindow {
   public:
    using FakeWindow::FakeWindow;
    // Moves the window first and reports afterwards, from inside the setter, so the events arrive
    // while the restore is still under way.
    shell::Result<void> set_outer_position(PhysicalPosition position) override {
      auto done = FakeWindow::set_outer_position(position);
      if (on_move) on_move();
      return done;
    }
    std::function<void()> on_move;
  };
  remember({{"main", NORMAL}});
  facility().on_app_start(app);
  auto owned = std::make_unique<ReportingWindow>("main");
  ReportingWindow& window = *owned;
  // Handing over ownership doesn't move the object itself, so the reference taken above stays
  // valid. The window is put in directly because add_window would make a plain FakeWindow.
  app.windows["main"] = std::move(owned);

  window.on_move = [&] {
    send(window, moved(1, 1));
    send(window, resized(2, 2));
    send(window, CLOSE_REQUESTED);
  };
  facility().on_window_created(app, window);
  EXPECT_EQ(window.position, (PhysicalPosition{100, 200}));
  EXPECT_EQ(record(), NORMAL);

  window.on_move = nullptr;
  // Events must count again once the restore is over; a guard left in place would silently stop
  // the tracking for the rest of the run.
  send(window, moved(5, 5));
  EXPECT_EQ(record().x, 5);
}

TEST_F(WindowStateFacility, CommandsCheckTheirArgumentsWithTheirOwnWords) {
  facility().on_app_start(app);
  EXPECT_EQ(filename(), ".window-state.json");

  EXPECT_EQ(save_window_state(app, 64).error().message, "Invalid state flags bits: 64");
  // The mask is checked at its full 64 bits. Cut to 32 bits first, this value would be reported as
  // 4294967295.
  EXPECT_EQ(save_window_state(app, std::numeric_limits<std::uint64_t>::max()).error().message,
            "Invalid state flags bits: 18446744073709551615");
  EXPECT_FALSE(fs::exists(file()));
  // The same label gives a different error with and without a bad mask, which shows that the mask
  // is checked before the window is looked up.
  EXPECT_EQ(restore_state(app, "main", 64).error().message, "Invalid state flags bits: 64");
  EXPECT_EQ(restore_state(app, "main", std::nullopt).error().message,
            "Couldn't find window with label: main");
}

TEST_F(WindowStateFacility, CommandsActOnTheAspectsTheyAreGiven) {
  remember({{"main", NORMAL}});
  facility().on_app_start(app);
  FakeWindow& window = create();
  // Drops the calls made by the restore at creation, so the next check sees those of the command
  // alone. With just the size aspect that is one call, and the window isn't shown or focused
  // again.
  window.calls.clear();

  window.size = {1111, 777};
  ASSERT_TRUE(restore_state(app, "main", StateAspects::size));
  EXPECT_EQ(window.calls, Calls{"set_inner_size"});
  EXPECT_EQ(window.size, (PhysicalSize{800, 600}));

  window.visible = false;
  window.position = {1, 2};
  // Only the visibility goes into the record, so the file still has 100,200 although the window is
  // at 1,2. The later save with mask 63 includes the position and picks it up.
  ASSERT_TRUE(save_window_state(app, StateAspects::visible));
  WindowRecord expected = NORMAL;
  expected.visible = false;
  EXPECT_EQ(saved(), (WindowRecords{{"main", expected}}));

  ASSERT_TRUE(save_window_state(app, 63));
  expected.x = 1;
  expected.y = 2;
  EXPECT_EQ(saved(), (WindowRecords{{"main", expected}}));
}

// The window exists, so the failures come from the absent facility: the commands must find its
// state missing and return an error or nothing, not assume that it was set up.
TEST(WindowStateCommands, FailWithoutTheFacility) {
  FakeApp app;
  app.add_window("main");
  EXPECT_FALSE(save_window_state(app, std::nullopt));
  EXPECT_FALSE(restore_state(app, "main", std::nullopt));
  EXPECT_FALSE(remembered_window(app, "main"));
}

}  // namespace
}  // namespace orvane
