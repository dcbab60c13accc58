/*
 * Runs the reading and writing of stored permission answers against real files in a temporary
 * folder. Reading returns the path, the answers and a mark for a file that is there but could not
 * be used. Writing takes that same object, and the mark decides whether the old file is first set
 * aside.
 */
#include "shell/permission_answers_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "window_state_test_support.h"

namespace orvane::shell {
namespace {

using K = PermissionKind;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

TEST(PermissionAnswersFile, WhatIsReadFromWhatIsThere) {
  TempFolder folder;
  const auto file = folder.path() / PERMISSION_ANSWERS_FILE;
  struct Case {
    const char* what;
    std::optional<std::string> text;  // nothing: no file at all
    PermissionAnswers answers;
    bool unreadable;
  };
  // A missing file is the normal first start and is not marked unreadable. An unknown name such as
  // "telepathy" is dropped without spoiling the answers beside it, whereas text that is cut short
  // yields no answers at all.
  const Case cases[] = {
      {"no file yet", std::nullopt, {}, false},
      {"answers",
       "{\"microphone\": \"allow\", \"camera\": \"refuse\"}",
       {{K::microphone, true}, {K::camera, false}},
       false},
      {"answers in part",
       "{\"microphone\": \"allow\", \"telepathy\": \"allow\"}",
       {{K::microphone, true}},
       false},
      {"cut short", "{\"microphone\": \"al", {}, true},
      {"not answers", "[1, 2]", {}, true},
      {"too large", std::string(PERMISSION_ANSWERS_MAX_BYTES + 1, ' '), {}, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(file);
    if (c.text) write_text(file, *c.text);
    const StoredPermissionAnswers read = read_permission_answers(file);
    EXPECT_EQ(read.file, file) << c.what;
    EXPECT_EQ(read.answers, c.answers) << c.what;
    EXPECT_EQ(read.unreadable, c.unreadable) << c.what;
  }
  // Something exists at the path but cannot be read as a file, so it must not pass for the case of
  // no file yet.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_TRUE(read_permission_answers(file).unreadable) << "a folder in its place";
}

TEST(PermissionAnswersFile, WrittenWholeAndWhatCouldNotBeReadIsKeptAside) {
  TempFolder folder;
  const auto file = folder.path() / PERMISSION_ANSWERS_FILE;
  auto kept = file;
  kept += ".unreadable";

  write_text(file, "{\"microphone\": \"al");
  StoredPermissionAnswers stored = read_permission_answers(file);
  stored.answers[K::camera] = true;
  ASSERT_TRUE(write_permission_answers(stored));
  // A successful write clears the mark; otherwise the next write would set aside the good file
  // just written.
  EXPECT_FALSE(stored.unreadable);
  EXPECT_EQ(read_text(kept), "{\"microphone\": \"al");
  // Only the camera answer is there: nothing was salvaged from the cut-off microphone entry.
  EXPECT_EQ(read_permission_answers(file).answers, (PermissionAnswers{{K::camera, true}}));

  // A file that could be read is replaced, and nothing more is set aside.
  std::filesystem::remove(kept);
  // Having no answers is a valid state to write, and it reads back as empty rather than
  // unreadable.
  stored.answers.clear();
  ASSERT_TRUE(write_permission_answers(stored));
  EXPECT_FALSE(std::filesystem::exists(kept));
  const StoredPermissionAnswers forgotten = read_permission_answers(file);
  EXPECT_EQ(forgotten.answers, PermissionAnswers{});
  EXPECT_FALSE(forgotten.unreadable);

  // A folder that is not there is a failure, named, and no answers are claimed written.
  StoredPermissionAnswers nowhere{folder.path() / "missing" / PERMISSION_ANSWERS_FILE, {}, false};
  EXPECT_FALSE(write_permission_answers(nowhere));
}

}  // namespace
}  // namespace orvane::shell
