// The system calls behind src/platform, on whichever system the suite runs: Linux, or Windows
// (under Wine in CI). The callers' own tests cover the behaviour both share; these are the
// places where the two systems differ underneath.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/idna.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "window_state_test_support.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempFolder;

// "Fensterzustand für Zoë €.json": Latin-1 letters and a character beyond it, so that no
// single-byte code page can hold the name.
const std::string FOREIGN_NAME = "Fensterzustand f\xC3\xBCr Zo\xC3\xAB \xE2\x82\xAC.json";

TEST(PlatformFiles, ReplacesAndReadsAFileWhoseNameIsNotAscii) {
  TempFolder folder;
  const fs::path file = folder.path() / platform::path_from_utf8(FOREIGN_NAME);
  ASSERT_TRUE(platform::replace_file(file, "first"));
  ASSERT_TRUE(platform::replace_file(file, "second, longer than the first"));
  EXPECT_EQ(platform::read_file(file, 1 << 20), "second, longer than the first");

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder.path()))
    names.push_back(platform::path_to_utf8(entry.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{FOREIGN_NAME});
}

TEST(PlatformFiles, ReplacesAFileThatIsOpenForReading) {
  TempFolder folder;
  const fs::path file = folder.path() / "state.json";
  ASSERT_TRUE(platform::replace_file(file, "old"));
  // Windows refuses to replace a file that someone holds open without sharing its deletion;
  // the standard library's streams open files that way, as many other programs do.
  std::ifstream reader(file, std::ios::binary);
  ASSERT_TRUE(reader);
  const auto replaced = platform::replace_file(file, "new");
  reader.close();
  if (replaced) {
    EXPECT_EQ(read_text(file), "new");
  } else {
    // Then the old text stays whole, and nothing is left beside it.
    EXPECT_EQ(read_text(file), "old");
    EXPECT_NE(replaced.error().message.find("state.json"), std::string::npos);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

TEST(PlatformFiles, ErrorsNameTheFileInUtf8) {
  TempFolder folder;
  const fs::path file = folder.path() / "missing" / platform::path_from_utf8(FOREIGN_NAME);
  const auto refused = platform::replace_file(file, "text");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find(FOREIGN_NAME), std::string::npos)
      << refused.error().message;
  EXPECT_EQ(platform::read_file(file, 1 << 20), std::nullopt);
  EXPECT_EQ(platform::read_file(folder.path(), 1 << 20), std::nullopt);
}

TEST(PlatformPaths, Utf8TextAndPathsConvertBothWays) {
  const std::string text = "/tmp/" + FOREIGN_NAME;
  EXPECT_EQ(platform::path_to_utf8(platform::path_from_utf8(text)), text);
  EXPECT_EQ(platform::path_to_utf8(platform::path_from_utf8(FOREIGN_NAME).stem()),
            "Fensterzustand f\xC3\xBCr Zo\xC3\xAB \xE2\x82\xAC");
}

TEST(PlatformPaths, TheHomeFolderIsAnAbsolutePathWhenThereIsOne) {
  const auto home = platform::home_folder();
  if (!home) GTEST_SKIP() << "this system names no home folder";
  EXPECT_TRUE(home->is_absolute()) << platform::path_to_utf8(*home);
}

TEST(PlatformRandom, FillsEveryRequestWithFreshBytes) {
  std::array<unsigned char, 32> first{}, second{};
  ASSERT_TRUE(platform::fill_random(first));
  ASSERT_TRUE(platform::fill_random(second));
  // 256 bits alike, or all zero, would mean the source is not random at all.
  EXPECT_NE(first, second);
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](unsigned char b) { return b != 0; }));
  std::array<unsigned char, 0> none{};
  EXPECT_TRUE(platform::fill_random(none));
}

TEST(PlatformIdna, MapsInternationalNamesLikeTheWebView) {
  struct Case {
    const char* what;
    std::string name;
    std::optional<std::string> ascii;
  };
  const std::vector<Case> cases = {
      {"umlaut",
       "b\xC3\xBC"
       "cher.example",
       "xn--bcher-kva.example"},
      {"upper case folded",
       "B\xC3\x9C"
       "CHER.example",
       "xn--bcher-kva.example"},
      {"full-width letters", "\xEF\xBD\x8F\xEF\xBD\x92\xEF\xBD\x96.example", "orv.example"},
      {"Kelvin sign", "\xE2\x84\xAA.example", "k.example"},
      {"Cyrillic", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.example",
       "xn--e1afmkfd.example"},
      {"not UTF-8",
       "b\xFC"
       "cher.example",
       std::nullopt},
      {"NUL inside", std::string("b\xC3\xBC\0.example", 11), std::nullopt},
#ifdef _WIN32
      // Windows maps the deviation characters away where the web view keeps them: refused.
      {"sharp s", "fa\xC3\x9F.example", std::nullopt},
      {"final sigma", "\xCF\x83\xCE\xBF\xCF\x82.example", std::nullopt},
      {"zero-width non-joiner",
       "a\xE2\x80\x8C"
       "b.example",
       std::nullopt},
      {"zero-width joiner",
       "a\xE2\x80\x8D"
       "b.example",
       std::nullopt},
#else
      {"sharp s", "fa\xC3\x9F.example", "xn--fa-hia.example"},
      {"final sigma", "\xCF\x83\xCE\xBF\xCF\x82.example", "xn--0xagb.example"},
      {"zero-width joiner where no script allows it",
       "a\xE2\x80\x8D"
       "b.example",
       std::nullopt},
#endif
  };
  for (const auto& c : cases) {
    auto ascii = platform::domain_to_ascii(c.name);
    if (ascii) std::transform(ascii->begin(), ascii->end(), ascii->begin(), ::tolower);
    EXPECT_EQ(ascii, c.ascii) << c.what;
  }
}

}  // namespace
}  // namespace orvane
