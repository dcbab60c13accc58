#include <gtest/gtest.h>

#include "config/client_config.h"
#include "config/window_icon.h"

namespace orvane {
namespace {

TEST(SemanticVersion, ParsesTheBuildVersionAndRejectsMalformedText) {
  EXPECT_EQ(client_config().version, (SemanticVersion{1, 0, 0, "", ""}));
  EXPECT_EQ(parse_semantic_version("2.10.3-rc.1+build.5"),
            (SemanticVersion{2, 10, 3, "rc.1", "build.5"}));
  for (const char* bad : {"", "1", "1.0", "1.0.", "01.0.0", "1.0.0-", "1.0.0+", "1.0.0-a..b",
                          "a.b.c", "1.0.0.0", " 1.0.0"})
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

TEST(WindowIcon, EdgeFallsBackTo32WhenTheSystemReportsNothingUsable) {
  EXPECT_EQ(window_icon_edge(0), 32u);
  EXPECT_EQ(window_icon_edge(-5), 32u);
  EXPECT_EQ(window_icon_edge(48), 48u);
}

TEST(WindowIcon, KeepsOwnAlphaAndSwapsToRedGreenBlueAlpha) {
  // Two pixels, blue-green-red-alpha; the second is half transparent.
  std::vector<std::uint8_t> color{1, 2, 3, 255, 4, 5, 6, 128};
  std::vector<std::uint8_t> mask{255, 0, 0, 0, 255, 0, 0, 0};  // would make both transparent
  auto icon = window_icon_from_bitmaps(color, &mask, 2, 1);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->rgba, (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 128}));
  EXPECT_EQ(icon->width, 2u);
  EXPECT_EQ(icon->height, 1u);
}

TEST(WindowIcon, TakesAlphaFromTheMaskWhenTheColourBitmapHasNone) {
  std::vector<std::uint8_t> color{10, 20, 30, 0, 40, 50, 60, 0};
  std::vector<std::uint8_t> mask{0, 9, 9, 9, 1, 0, 0, 0};  // first byte 0: opaque
  auto icon = window_icon_from_bitmaps(color, &mask, 2, 1);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->rgba, (std::vector<std::uint8_t>{30, 20, 10, 255, 60, 50, 40, 0}));
}

TEST(WindowIcon, ShortMaskCoversOnlyThePixelsBothHold) {
  std::vector<std::uint8_t> color{1, 1, 1, 0, 2, 2, 2, 0};
  std::vector<std::uint8_t> mask{0, 0, 0, 0};
  auto icon = window_icon_from_bitmaps(color, &mask, 2, 1);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->rgba[3], 255);
  EXPECT_EQ(icon->rgba[7], 0);
}

TEST(WindowIcon, RefusesABitmapOfTheWrongSize) {
  EXPECT_FALSE(window_icon_from_bitmaps(std::vector<std::uint8_t>(12), nullptr, 2, 2));
}

}  // namespace
}  // namespace orvane
