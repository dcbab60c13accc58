/*
 * Checks how window records are turned into JSON text, read back, and kept on disk. The reader
 * tests feed parse_window_records() with tables built from one sample record, changing one detail
 * at a time; the writer tests pin the exact text of format_window_records(). The file tests then
 * go through load_window_records() and save_window_records() in a temporary folder, where a load
 * that fails gives an empty table and a save either replaces the whole file or leaves the old one.
 * The last two tests, which need POSIX processes, break a save off by a size limit and by a kill.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "window/window_state_file.h"
#include "window/window_state_record.h"
#include "window_state_test_support.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Every field differs from that of a default WindowRecord, so a field that the reader skips or the
// writer forgets shows up as a mismatch. The order is width, height, x, y, prev_x, prev_y,
// maximized, visible, decorated, fullscreen.
const WindowRecord SAMPLE{1440, 900, -1920, -40, 12, 34, true, false, false, true};

// The ten fields of SAMPLE as JSON members; a change replaces a field's value, an empty value
// drops the field, and a change for another name is added at the end.
std::string sample_fields(const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  // Values are raw JSON text and not typed values, so a test can put in literals that no writer
  // would produce, such as 01440 or "1440" with its quotes.
  std::vector<std::pair<std::string, std::string>> fields = {
      {"width", "1440"},      {"height", "900"},     {"x", "-1920"},        {"y", "-40"},
      {"prev_x", "12"},       {"prev_y", "34"},      {"maximized", "true"}, {"visible", "false"},
      {"decorated", "false"}, {"fullscreen", "true"}};
  for (const auto& [name, value] : changes) {
    auto it = std::find_if(fields.begin(), fields.end(),
                           [&](const auto& field) { return field.first == name; });
    if (it == fields.end())
      fields.emplace_back(name, value);
    else
      it->second = value;
  }
  std::string text;
  for (const auto& [name, value] : fields) {
    // Dropped before the comma is added, so leaving out the first field gives a table whose only
    // fault is the missing field, not a stray comma as well.
    if (value.empty()) continue;
    if (!text.empty()) text += ", ";
    text += "\"" + name + "\": " + value;
  }
  return text;
}

std::string main_table(const std::string& fields) {
  return "{\"main\": {" + fields + "}}";
}

// An empty value makes a table that lacks the field, as described at sample_fields.
std::string with_field(const std::string& name, const std::string& value) {
  return main_table(sample_fields({{name, value}}));
}

// Takes a plain function pointer, which a lambda without captures converts to. The change is made
// to a copy, so SAMPLE stays the same for other cases.
WindowRecord sample_with(void (*change)(WindowRecord&)) {
  WindowRecord record = SAMPLE;
  change(record);
  return record;
}

// Shows how much freedom the reader allows: white space, several labels, escapes in labels, and
// unknown members of any JSON type. Repeats are tolerated only among unknown members, as with
// "note" here; a repeated known field or label is refused in the next test.
TEST(WindowStateReader, AcceptsWellFormedTables) {
  const std::string fields = sample_fields();
  struct Case {
    const char* what;
    std::string text;
    WindowRecords expected;
  };
  const std::vector<Case> cases = {
      {"one record", main_table(fields), {{"main", SAMPLE}}},
      {"empty table", "{}", {}},
      {"white space around and inside",
       " \t\r\n{\n\"main\"\t:\n{ " + fields + "\n}\r\n}\n\n",
       {{"main", SAMPLE}}},
      {"records of other labels",
       "{\"main\": {" + fields + "}, \"tools\": {" + sample_fields({{"x", "5"}}) + "}}",
       {{"main", SAMPLE}, {"tools", sample_with([](WindowRecord& r) { r.x = 5; })}}},
      {"members with other names ignored, repeats inside them too",
       main_table(fields +
                  R"(, "extra": {"width": "wide", "a": [1, {"x": null}], "a": 2.5}, "note": "x")" +
                  R"(, "note": -1e99, "list": [[], {}])"),
       {{"main", SAMPLE}}},
      {"escaped label", R"({"m\u00e9in\n\"": {)" + fields + "}}", {{"m\xC3\xA9in\n\"", SAMPLE}}},
      {"edges of the ranges",
       main_table(sample_fields(
           {{"width", "4294967295"}, {"height", "0"}, {"x", "-2147483648"}, {"y", "2147483647"}})),
       {{"main", sample_with([](WindowRecord& r) {
           // The largest unsigned 32-bit value; one more is refused in the next test.
           r.width = 4294967295u;
           r.height = 0;
           // Written as a subtraction because 2147483648 does not fit in a 32-bit int, so its
           // negation would not be an int constant.
           r.x = -2147483647 - 1;
           r.y = 2147483647;
         })}}},
      // -0 is an integer literal of value 0, so it is read as 0 wherever a number belongs.
      {"negative zero integer",
       main_table(sample_fields({{"x", "-0"}, {"width", "-0"}})),
       {{"main", sample_with([](WindowRecord& r) {
           r.x = 0;
           r.width = 0;
         })}}},
      // An editor may put a byte order mark before UTF-8 text; it changes nothing.
      {"byte order mark", "\xEF\xBB\xBF" + main_table(fields), {{"main", SAMPLE}}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_window_records(c.text);
    // Has to be an ASSERT: the next line dereferences the result, which holds nothing after a
    // refusal.
    ASSERT_TRUE(parsed) << c.what;
    EXPECT_EQ(*parsed, c.expected) << c.what;
  }
}

// One bad record costs all of them: nothing is returned even if another record is sound, as in the
// case of a repeated label. Each case starts from text that would be accepted and adds a single
// fault, so a refusal can be traced to that fault.
TEST(WindowStateReader, RefusesTheWholeFileOnAnyFault) {
  const std::string fields = sample_fields();
  const std::string table = main_table(fields);
  struct Case {
    const char* what;
    std::string text;
  };
  // Numbers must be integer literals in the field's range, so 1440.0 and 1e3 are refused although
  // their values are whole. Values beyond 64 bits have cases of their own, because a JSON library
  // may hold them as floating point and not as an integer.
  const std::vector<Case> cases = {
      {"empty file", ""},
      {"only white space", " \n\t"},
      {"array", "[]"},
      {"null", "null"},
      {"number", "5"},
      {"string", "\"main\""},
      {"record is an array", R"({"main": [1]})"},
      {"record is a number", R"({"main": 1})"},
      {"record is null", R"({"main": null})"},
      {"missing field", with_field("fullscreen", "")},
      {"missing first field", with_field("width", "")},
      {"empty record", R"({"main": {}})"},
      {"repeated field, same value", main_table(fields + R"(, "width": 1440)")},
      {"repeated boolean field", main_table(fields + R"(, "visible": true)")},
      {"repeated label", "{\"main\": {" + fields + "}, \"main\": {" + fields + "}}"},
      {"repeated label, one record broken", "{\"main\": {" + fields + "}, \"main\": 1}"},
      {"string for a number", with_field("width", "\"1440\"")},
      {"null for a number", with_field("x", "null")},
      {"boolean for a number", with_field("prev_y", "true")},
      {"object for a number", with_field("height", "{}")},
      {"number for a boolean", with_field("maximized", "1")},
      {"string for a boolean", with_field("visible", "\"true\"")},
      {"array for a boolean", with_field("decorated", "[true]")},
      {"fraction", with_field("width", "1440.0")},
      {"exponent", with_field("x", "1e3")},
      {"negative zero with a fraction", with_field("y", "-0.0")},
      {"width above 32 bits", with_field("width", "4294967296")},
      {"negative width", with_field("width", "-1")},
      {"x below 32 bits", with_field("x", "-2147483649")},
      {"x above 32 bits", with_field("x", "2147483648")},
      {"largest 64-bit number", with_field("height", "18446744073709551615")},
      {"beyond 64 bits", with_field("width", "18446744073709551616")},
      {"beyond 64 bits, negative", with_field("prev_x", "-9223372036854775809")},
      {"leading zero", with_field("width", "01440")},
      {"plus sign", with_field("width", "+1440")},
      {"text after the object", table + " x"},
      {"second object", table + "{}"},
      {"closing brace too many", table + "}"},
      {"cut short", table.substr(0, table.size() - 1)},
      {"comment", "// saved\n" + table},
      {"trailing comma", main_table(fields + ",")},
      {"invalid UTF-8 in a label", "{\"ma\xFFin\": {" + fields + "}}"},
      {"zeros after the object", table + std::string(16, '\0')},
      {"NUL and text after the object", table + std::string(1, '\0') + "garbage"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_window_records(c.text)) << c.what;
}

// Compares the text byte for byte: two spaces of indent per level, fields in a fixed order, and no
// line break after the last brace. The "tools" record also pins the defaults, which are zero and
// false except for visible and decorated.
TEST(WindowStateWriter, WritesTheExactForm) {
  const WindowRecords records = {
      {"main", WindowRecord{1440, 900, -1920, -40, -1, 7, true, true, false, false}},
      {"tools", WindowRecord{}},
  };
  EXPECT_EQ(format_window_records(records),
            "{\n"
            "  \"main\": {\n"
            "    \"width\": 1440,\n"
            "    \"height\": 900,\n"
            "    \"x\": -1920,\n"
            "    \"y\": -40,\n"
            "    \"prev_x\": -1,\n"
            "    \"prev_y\": 7,\n"
            "    \"maximized\": true,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": false,\n"
            "    \"fullscreen\": false\n"
            "  },\n"
            "  \"tools\": {\n"
            "    \"width\": 0,\n"
            "    \"height\": 0,\n"
            "    \"x\": 0,\n"
            "    \"y\": 0,\n"
            "    \"prev_x\": 0,\n"
            "    \"prev_y\": 0,\n"
            "    \"maximized\": false,\n"
            "    \"visible\": true,\n"
            "    \"decorated\": true,\n"
            "    \"fullscreen\": false\n"
            "  }\n"
            "}");
  // An empty table is written without a line break inside the braces.
  EXPECT_EQ(format_window_records({}), "{}");
}

TEST(WindowStateWriter, EscapesLabelsAndLeavesOutThoseThatAreNotUtf8) {
  const WindowRecords escaped = {{"a\"b\\c\n\x01\xC3\xA9", WindowRecord{}}};
  const std::string start = "{\n  \"a\\\"b\\\\c\\n\\u0001\xC3\xA9\": {";
  EXPECT_EQ(format_window_records(escaped).substr(0, start.size()), start);

  // FF cannot occur in UTF-8. The record under that label is left out on its own, so the other one
  // is still saved, and the result equals a table that never had the bad label.
  const WindowRecords mixed = {{"ma\xFFin", SAMPLE}, {"main", SAMPLE}};
  EXPECT_EQ(format_window_records(mixed), format_window_records({{"main", SAMPLE}}));
}

// Covers what is most easily lost on the way: an empty label, quotes, a backslash, a tab, a
// three-byte character, and both ends of the 32-bit ranges.
TEST(WindowStateFile, WhatIsWrittenReadsBackTheSame) {
  const WindowRecords records = {
      {"main", SAMPLE},
      {"", WindowRecord{}},
      {"\"quoted\" \\ label\t\xE2\x82\xAC",
       WindowRecord{4294967295u, 1, -2147483647 - 1, 2147483647, -2147483647 - 1, 2147483647, false,
                    false, true, true}},
  };
  // Equal only if the parse succeeded and gave the same table, so no separate check for success is
  // needed.
  EXPECT_EQ(parse_window_records(format_window_records(records)), records);
}

TEST(WindowStateFile, LoadsNothingFromAMissingMalformedOrUnreadableFileAndLeavesItAlone) {
  TempFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  // The folder is still empty here: this is the case of the missing file.
  EXPECT_TRUE(load_window_records(file).empty());

  // Lacks the "visible" field, so the whole table is refused; the file must still hold the same
  // text afterwards.
  const std::string broken = main_table(sample_fields({{"visible", ""}}));
  write_text(file, broken);
  EXPECT_TRUE(load_window_records(file).empty());
  EXPECT_EQ(read_text(file), broken);

  // A folder at the path exists but cannot be read as a file.
  fs::remove(file);
  fs::create_directory(file);
  EXPECT_TRUE(load_window_records(file).empty());
}

// Whatever sits at the path, start-up goes on: a FIFO with no writer would block an ordinary open
// for good, a device or a huge file would keep it reading. Each is "no usable file".
TEST(WindowStateFile, LoadsNothingFromAFifoADeviceOrAnOversizedFile) {
  TempFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
#ifndef _WIN32
  // Nobody opens the other end, so a load that waits for a writer would hang here and the test
  // would never finish.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_TRUE(load_window_records(file).empty());

  // Creating a link fails if the name is taken, so the FIFO has to go first.
  fs::remove(file);
  // Reading /dev/zero never reaches an end. The link also shows that it is the target's kind that
  // counts, not the link's.
  fs::create_symlink("/dev/zero", file);
  EXPECT_TRUE(load_window_records(file).empty());
  // Removed so that the writes below make an ordinary file and do not go through the link to the
  // device.
  fs::remove(file);
#endif

  // Valid records, padded with white space to just within the limit and just beyond it.
  const std::string table = main_table(sample_fields());
  // Pads to exactly MAX_WINDOW_STATE_FILE_BYTES, which still loads; the same content with one more
  // space does not. Since trailing white space is allowed, size is the only difference between the
  // two.
  write_text(file, table + std::string(MAX_WINDOW_STATE_FILE_BYTES - table.size(), ' '));
  EXPECT_EQ(load_window_records(file), (WindowRecords{{"main", SAMPLE}}));
  write_text(file, table + std::string(MAX_WINDOW_STATE_FILE_BYTES - table.size() + 1, ' '));
  EXPECT_TRUE(load_window_records(file).empty());
}

TEST(WindowStateFile, SaveReplacesTheFileAndLeavesNothingElseBehind) {
  TempFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  write_text(file, "old content that is longer than the new one, so a rewrite in place shows");

  const WindowRecords records = {{"main", SAMPLE}};
  ASSERT_TRUE(save_window_records(file, records));
  EXPECT_EQ(read_text(file), format_window_records(records));
  EXPECT_EQ(load_window_records(file), records);

  // The empty braces stand for the default iterator, which marks the end. A temporary file left
  // behind would appear as a second entry.
  std::vector<fs::path> entries{fs::directory_iterator(folder.path()), {}};
  EXPECT_EQ(entries, std::vector<fs::path>{file});
#ifndef _WIN32
  // The user's geometry is nobody else's business. (On Windows the file takes the folder's
  // access rules, which the standard library does not show.)
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST(WindowStateFile, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  TempFolder folder;
  const WindowRecords records = {{"main", SAMPLE}};

  // The file's name is taken by a folder: the rename fails after everything was written.
  const fs::path occupied = folder.path() / "occupied" / ".window-state.json";
  // The inner folder keeps the occupied one from being empty, so no rename can replace it.
  fs::create_directories(occupied / "inside");
  auto refused = save_window_records(occupied, records);
  ASSERT_FALSE(refused);
  // The message has to name the path, so that a reader of it can tell which file could not be
  // replaced.
  EXPECT_NE(refused.error().message.find(occupied.string()), std::string::npos);
  EXPECT_TRUE(fs::is_directory(occupied / "inside"));
  // Counts the entries beside the target; a temporary file left there would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(occupied.parent_path()), {}), 1);

  // A missing folder: nothing to write into.
  EXPECT_FALSE(save_window_records(folder.path() / "missing" / ".window-state.json", records));
  // Saving does not create the missing folder; a caller that wants it must make it first.
  EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

#ifndef _WIN32
// The two tests below need a child process that can be limited and killed at any moment.
TEST(WindowStateFile, WriteFailureMidwayLeavesTheOldFileIntact) {
  TempFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  const WindowRecords old_records = {{"main", SAMPLE}};
  ASSERT_TRUE(save_window_records(file, old_records));
  const std::string old_text = read_text(file);

  WindowRecords bigger;
  // Fifty records are far more than 100 bytes of text, so the limit set below is sure to be hit.
  for (int i = 0; i < 50; ++i) bigger.emplace("window " + std::to_string(i), SAMPLE);

  // In a child whose files may not grow past 100 bytes, the write of the new table fails
  // after its first part went out.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  // Going over the size limit raises SIGXFSZ, which ends a process by default. Ignored, it lets
  // the write fail with an error, and that is the path under test.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Set after the fork, so it binds the child alone; the parent can go on writing files of any
    // size.
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Leaves at once, without running the parent's exit handlers or flushing its copied output
    // buffers a second time. The status is 0 when the save failed, which is the wanted outcome.
    _exit(save_window_records(file, bigger) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // False if a signal ended the child, in which case there would be no exit status to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";

  EXPECT_EQ(read_text(file), old_text);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1);
}

// A process killed at any moment of a save leaves the file holding one whole table: either
// the one before or the one being written.
TEST(WindowStateFile, KilledWhileSavingLeavesOneWholeTable) {
  TempFolder folder;
  const fs::path file = folder.path() / ".window-state.json";
  WindowRecords first = {{"main", SAMPLE}};
  WindowRecords second;
  // The longer table stretches the write, giving kills more chance to land inside it. Its labels
  // differ from those of the first, so the two cannot be confused.
  for (int i = 0; i < 200; ++i)
    second.emplace("window " + std::to_string(i), WindowRecord{800, 600, i, -i, 0, 0});
  ASSERT_TRUE(save_window_records(file, first));

  // A fixed seed repeats the same pauses between runs with the same library; where each kill lands
  // still depends on scheduling.
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> pause_us(0, 3000);
  // Rounds share one file, so each starts from whatever the last kill left. Leftover temporary
  // files are not counted here, since a killed process cannot remove them.
  for (int round = 0; round < 60; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      ::close(ready[0]);
      bool told = false;
      // Has no way out: only the kill ends the child, so it never runs on into the parent's part
      // of the loop.
      for (;;) {
        (void)save_window_records(file, second);
        (void)save_window_records(file, first);
        // Tells the parent once only; writing on every pass would fail after the parent has closed
        // its end of the pipe.
        if (!told) {
          (void)!::write(ready[1], "r", 1);
          told = true;
        }
      }
    }
    ::close(ready[1]);
    // The parent has closed its own write end, so if the child dies early the read returns 0 and
    // the test fails instead of waiting for ever.
    char byte = 0;
    // Waits until the child has saved both tables once, so every kill lands in the loop.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::usleep(static_cast<useconds_t>(pause_us(random)));
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure that it is gone before the file is read, and leaves no
    // zombie behind.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    auto survived = parse_window_records(read_text(file));
    // A refusal here means that the file held a partial table, because the reader rejects text
    // that is cut short.
    ASSERT_TRUE(survived) << "round " << round;
    ASSERT_TRUE(*survived == first || *survived == second) << "round " << round;
  }
}
#endif

}  // namespace
}  // namespace orvane
