/*
 * Checks how a dropped address becomes a local path, and which drops may carry files at all.
 * dropped_file_path gets a table of addresses and must return the decoded path or nothing;
 * takes_dropped_files is tried with all combinations of its three conditions.
 */
#include "shell/dropped_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvane::shell {
namespace {

TEST(DroppedFiles, OnlyLocalFileAddressesOfAbsolutePathsNameAFile) {
  // The host may be empty or "localhost", and the scheme may be in capitals. The path is judged
  // after percent-decoding: "%2E%2E" is refused like "..", and "/%2Ffileserver" like
  // "//fileserver". A NUL byte, a broken escape such as "%2" or "%zz", a query, a fragment or a
  // trailing slash also yields nothing.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"file:///home/ann/memo.txt", "/home/ann/memo.txt"},
      {"FILE:///home/ann/memo.txt", "/home/ann/memo.txt"},
      {"file://localhost/home/ann/memo.txt", "/home/ann/memo.txt"},
      {"file:///home/ann/Smith%20v%20Jones.pdf", "/home/ann/Smith v Jones.pdf"},
      {"file:///home/ann/%C3%A9t%C3%A9.txt", "/home/ann/\xc3\xa9t\xc3\xa9.txt"},
      // A name that is not UTF-8 is still the file's name.
      {"file:///home/ann/%FF.txt", "/home/ann/\xff.txt"},
      {"file://fileserver/share/memo.txt", std::nullopt},
      {"file://localhost.evil.test/etc/passwd", std::nullopt},
      {"https://orvane.example/app", std::nullopt},
      {"smb://fileserver/share/memo.txt", std::nullopt},
      {"file:relative/memo.txt", std::nullopt},
      {"file://", std::nullopt},
      {"file:///", std::nullopt},
      {"file:///home/ann/", std::nullopt},
      {"file:///home/ann/../bob/memo.txt", std::nullopt},
      {"file:///home/ann/%2E%2E/bob/memo.txt", std::nullopt},
      {"file:///home/ann/./memo.txt", std::nullopt},
      {"file:///home/ann/memo%00.txt", std::nullopt},
      {"file:///home/ann/memo%2", std::nullopt},
      {"file:///home/ann/memo%zz", std::nullopt},
      {"file:///home/ann/memo.txt?x=1", std::nullopt},
      {"file:///home/ann/memo.txt#top", std::nullopt},
      {"file:////fileserver/share/memo.txt", std::nullopt},
      {"file:///%2Ffileserver/share/memo.txt", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [uri, expected] : cases) {
    const auto got = dropped_file_path(uri);
    EXPECT_EQ(got, expected) << uri;
  }
}

TEST(DroppedFiles, OnlyADropFromAnotherProgramOnTheServicesPageInTheMainWindowCarriesFiles) {
  // Eight combinations, of which only true, true, true may pass. A failure prints the three flags
  // as digits, such as 101 when the main window is the condition not met.
  for (const bool other : {false, true})
    for (const bool main : {false, true})
      for (const bool service : {false, true})
        EXPECT_EQ(takes_dropped_files(other, main, service), other && main && service)
            << other << main << service;
}

}  // namespace
}  // namespace orvane::shell
