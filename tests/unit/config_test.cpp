/*
 * Checks that version text is split into its parts and that malformed text is refused.
 */
#include <gtest/gtest.h>

#include "config/client_config.h"

namespace orvane {
namespace {

TEST(SemanticVersion, ParsesTheBuildVersionAndRejectsMalformedText) {
  EXPECT_EQ(client_config().version, (SemanticVersion{1, 0, 0, "", ""}));
  // Splits into 2, 10, 3, then "rc.1" after the hyphen and "build.5" after the plus.
  EXPECT_EQ(parse_semantic_version("2.10.3-rc.1+build.5"),
            (SemanticVersion{2, 10, 3, "rc.1", "build.5"}));
  for (const char* bad : {"", "1", "1.0", "1.0.", "01.0.0", "1.0.0-", "1.0.0+", "1.0.0-a..b",
                          "a.b.c", "1.0.0.0", " 1.0.0"})
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
}

}  // namespace
}  // namespace orvane
