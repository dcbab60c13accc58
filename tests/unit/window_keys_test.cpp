#include "shell/window_keys.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "fake_shell.h"
#include "menu/zoom.h"
#include "window/main_window.h"

namespace orvane {
namespace {

using shell::KeyPress;
using shell::WindowKey;

struct KeyCase {
  KeyPress press;
  std::optional<WindowKey> key;
};

TEST(WindowKeys, EachKeyAndItsModifiers) {
  const KeyCase cases[] = {
      {{"F5"}, WindowKey::reload},
      {{"F5", true}, WindowKey::reload_bypassing_cache},
      {{"F5", false, true}, WindowKey::reload_bypassing_cache},
      {{"F5", true, true}, WindowKey::reload_bypassing_cache},
      {{"R", true, true}, WindowKey::reload_bypassing_cache},
      {{"w", true}, WindowKey::close},
      {{"W", true}, WindowKey::close},
      // The menu's own Ctrl+R, Alt+F4 and Ctrl+Q are not doubled here.
      {{"r", true}, std::nullopt},
      {{"F4", false, false, true}, std::nullopt},
      {{"q", true}, std::nullopt},
      // Another modifier makes another chord, which belongs to the desktop or to the page.
      {{"F5", false, false, true}, std::nullopt},
      {{"F5", false, false, false, true}, std::nullopt},
      {{"w", true, true}, std::nullopt},
      {{"w", true, false, true}, std::nullopt},
      {{"w"}, std::nullopt},
      {{"F55"}, std::nullopt},
      {{""}, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(shell::window_key(c.press), c.key)
        << c.press.key << " ctrl " << c.press.ctrl << " shift " << c.press.shift << " alt "
        << c.press.alt << " super " << c.press.super;
  }
}

struct ScrollCase {
  double left;
  double delta_y;
  int steps;
  double left_after;
};

TEST(WindowKeys, ScrollMakesWholeStepsAndKeepsTheRest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ScrollCase cases[] = {
      {0.0, -1.0, 1, 0.0},                        // one notch up: in
      {0.0, 1.0, -1, 0.0},                        // one notch down: out
      {0.0, -0.4, 0, 0.4},                        // a touchpad's bit waits
      {0.4, -0.7, 1, 0.1},                        // and counts with the next
      {0.4, 0.5, 0, -0.1},                        // or is undone by the other way
      {0.0, -3.0, 3, 0.0}, {0.0, -1e9, 20, 0.0},  // a flick is bounded, and leaves nothing behind
      {0.3, nan, 0, 0.0},                         // nonsense from the device forgets what was left
  };
  for (const ScrollCase& c : cases) {
    const shell::ScrollZoom got = shell::zoom_by_scroll(c.left, c.delta_y);
    EXPECT_EQ(got.steps, c.steps) << c.left << " " << c.delta_y;
    EXPECT_NEAR(got.left, c.left_after, 1e-9) << c.left << " " << c.delta_y;
  }
}

TEST(WindowKeys, PinchCountsStepsOfTheZoomsRatio) {
  const std::pair<double, int> cases[] = {
      {1.0, 0},  {1.09, 0}, {1.1001, 1}, {1.22, 2}, {0.95, 0},
      {0.9, -1}, {0.8, -2}, {0.0, 0},    {-1.0, 0}, {1e300, 20},
  };
  for (const auto& [scale, steps] : cases)
    EXPECT_EQ(shell::zoom_steps_of_pinch(scale), steps) << scale;
}

// The main window's gesture steps go through the menu's zoom one step at a time, so that Ctrl+=
// after the wheel moves on from the same factor, with the same arithmetic.
TEST(WindowKeys, GestureStepsShareTheMenusZoom) {
  testing::FakeApp app;
  app.state_objects.manage<Zoom>();
  ASSERT_TRUE(create_main_window(app, std::nullopt));
  testing::FakeWindow& window = *app.windows.at("main");
  ASSERT_TRUE(window.spec.on_zoom_steps);

  window.spec.on_zoom_steps(app, 2);
  apply_zoom(app, ZOOM_STEP, false);
  EXPECT_EQ(app.state<Zoom>()->factor, 1.0 + 0.1 + 0.1 + 0.1);
  window.spec.on_zoom_steps(app, 50);
  EXPECT_EQ(app.state<Zoom>()->factor, ZOOM_MAX);
  window.spec.on_zoom_steps(app, -50);
  EXPECT_EQ(app.state<Zoom>()->factor, ZOOM_MIN);
  ASSERT_FALSE(window.view.zooms.empty());
  EXPECT_EQ(window.view.zooms.back(), ZOOM_MIN);
}

}  // namespace
}  // namespace orvane
