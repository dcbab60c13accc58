/*
 * Sends page commands for the app, window, webview, opener, dialog, path and window-state plugins
 * and compares the replies with the text a page would see. A test first prepares the fake app or
 * its main window, then passes a command and JSON arguments through call and shown, and finally
 * looks at what the fakes recorded. Refused calls matter as much as answered ones: they must give
 * a fixed message and leave no effect behind. The path tests exist once for Windows and once for
 * other systems. Environment and working folder belong to the whole process, so ProcessState
 * restores them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "page_call_fixture.h"
#include "platform/paths.h"

namespace orvane::testing {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// One command, its arguments and the reply the page sees.
struct Case {
  std::string cmd;
  // JSON text; "{}" is a call without arguments.
  std::string args;
  // JSON text for an answer, so a string keeps its quotes, or "error: " followed by the message
  // for a refusal.
  std::string reply;
};

class Facilities : public PageCall {
 protected:
  void expect_replies(const std::vector<Case>& cases) {
    // The command and its arguments are printed on failure, as the line number alone would not
    // tell which row of the table went wrong.
    for (const Case& c : cases) EXPECT_EQ(shown(call(c.cmd, c.args)), c.reply) << c.cmd << c.args;
  }
};

TEST_F(Facilities, AppAnswersTheProgramsIdentity) {
  expect_replies({
      {"plugin:app|name", "{}", R"("ORVANE")"},
      {"plugin:app|version", "{}", R"("1.0.0")"},
      {"plugin:app|identifier", "{}", R"("com.brevonco.orvane")"},
  });
}

TEST_F(Facilities, WindowQueriesAnswerTheWindowInTheirShapes) {
  main.size = {1280, 720};
  main.position = {-1920, 40};
  main.maximized = true;
  main.visible = true;
  main.decorated = false;
  // Two monitors side by side: the first covers x from -1920 to -1, the second x from 0 to 2559.
  // The empty name of the second has to reach the page as null.
  main.monitors = {{{-1920, 0}, {1920, 1080}, "DP-1", 1.0}, {{0, 0}, {2560, 1440}, "", 2.0}};
  FakeWindow& other = app.add_window("other");
  other.spec.title = "Other";
  other.size = {800, 600};

  // Replies are compared as text, so the keys have to stand in the order the reply writes them,
  // which is alphabetical.
  const std::string left = R"({"name":"DP-1","position":{"x":-1920,"y":0},"scaleFactor":1.0,)"
                           R"("size":{"height":1080,"width":1920}})";
  const std::string right = R"({"name":null,"position":{"x":0,"y":0},"scaleFactor":2.0,)"
                            R"("size":{"height":1440,"width":2560}})";
  // The points test the edges: (-1, 1079) is the last column and row of the left monitor, (0, 0)
  // is the first point of the right one, and x = 2560 is one past its end, so it gives null. A
  // number sent as a string is refused, not converted. A missing or null label means the main
  // window here, while an unknown label is an error even for a yes-or-no query such as is_visible.
  expect_replies({
      {"plugin:window|title", "{}", R"("ORVANE")"},
      {"plugin:window|inner_size", "{}", R"({"height":720,"width":1280})"},
      {"plugin:window|outer_position", "{}", R"({"x":-1920,"y":40})"},
      {"plugin:window|is_maximized", "{}", "true"},
      {"plugin:window|is_minimized", "{}", "false"},
      {"plugin:window|is_visible", "{}", "true"},
      {"plugin:window|is_decorated", "{}", "false"},
      {"plugin:window|is_fullscreen", "{}", "false"},
      {"plugin:window|available_monitors", "{}", "[" + left + "," + right + "]"},
      {"plugin:window|monitor_from_point", R"({"x": -1, "y": 1079})", left},
      {"plugin:window|monitor_from_point", R"({"x": 0, "y": 0})", right},
      {"plugin:window|monitor_from_point", R"({"x": 2560, "y": 0})", "null"},
      {"plugin:window|monitor_from_point", R"({"x": "0", "y": 0})",
       "error: invalid args: x and y must be numbers"},
      {"plugin:window|get_all_windows", "{}", R"(["main","other"])"},
      {"plugin:webview|get_all_webviews", "{}",
       R"([{"label":"main","windowLabel":"main"},{"label":"other","windowLabel":"other"}])"},

      {"plugin:window|title", R"({"label": "other"})", R"("Other")"},
      {"plugin:window|inner_size", R"({"label": "other"})", R"({"height":600,"width":800})"},
      {"plugin:window|inner_size", R"({"label": null})", R"({"height":720,"width":1280})"},
      {"plugin:window|title", R"({"label": "nope"})", "error: window not found"},
      {"plugin:window|is_visible", R"({"label": "nope"})", "error: window not found"},
      {"plugin:webview|webview_size", R"({"label": "nope"})", "error: window not found"},
      {"plugin:window|title", R"({"label": 1})", "error: invalid args: label must be a string"},
  });

  // The fake fails the operation named here, and the page has to receive its message as the error
  // of the call.
  main.failing = {"inner_size"};
  EXPECT_EQ(shown(call("plugin:window|inner_size")), "error: inner_size failed");
}

TEST_F(Facilities, OpenerOpensOnlyTheUrlsOfItsScope) {
  // One URL for each scheme that is let through: mailto, tel, http and https. The URL must arrive
  // unchanged, with its query and fragment.
  for (const char* url : {"mailto:office@orvane.example", "tel:+4930123456",
                          "http://orvane.example/help", "https://orvane.example/app?x=1#y"}) {
    app.opened_urls.clear();
    EXPECT_EQ(shown(call("plugin:opener|open_url", Json{{"url", url}}.dump())), "null");
    EXPECT_EQ(app.opened_urls, std::vector<std::string>{url});
  }

  // Cleared once for all the refusals below, so the check that the list is empty covers each of
  // them.
  app.opened_urls.clear();
  // The match starts at the first character and needs both slashes, so a leading space or https:/x
  // is enough to be refused. The message quotes the URL as it came; for the empty one it simply
  // ends after the space.
  for (const char* url : {"ftp://files.example/a", "file:///etc/passwd", "javascript:alert(1)",
                          "data:text/html,<p>hi</p>", " https://orvane.example/", "https:/x",
                          "orvane://localhost/offline.html", ""}) {
    EXPECT_EQ(shown(call("plugin:opener|open_url", Json{{"url", url}}.dump())),
              "error: Not allowed to open url " + std::string(url));
  }
  // A url that is missing or is not a string is an argument error, with a different message from a
  // URL outside the scope.
  for (const char* args : {"{}", R"({"url": null})", R"({"url": 5})", R"({"url": ["http://x"]})"})
    EXPECT_EQ(shown(call("plugin:opener|open_url", args)),
              "error: invalid args for command open_url: url must be a string")
        << args;
  EXPECT_TRUE(app.opened_urls.empty());

  // Here the URL is within the scope and the opening itself fails, so the system's message is
  // passed on.
  app.opener_fails = true;
  EXPECT_EQ(shown(call("plugin:opener|open_url", R"({"url": "https://orvane.example/"})")),
            "error: no default application");
}

TEST_F(Facilities, OpenerRevealsAnItemInItsFolder) {
  EXPECT_EQ(shown(call("plugin:opener|reveal_item_in_dir", R"({"path": "/home/u/a.pdf"})")),
            "null");
  EXPECT_EQ(app.revealed, std::vector<fs::path>{"/home/u/a.pdf"});
  for (const char* args : {"{}", R"({"path": ""})", R"({"path": 1})"})
    EXPECT_EQ(shown(call("plugin:opener|reveal_item_in_dir", args)),
              "error: invalid args for command reveal_item_in_dir: path must be a non-empty string")
        << args;
  // Still the one path from the good call: the refused calls revealed nothing.
  EXPECT_EQ(app.revealed.size(), 1u);
}

TEST_F(Facilities, MessageBoxAnswersTheButtonChosen) {
  // Only the text is given, so the box has to fall back to the kind info and the single button Ok.
  EXPECT_EQ(shown(call("plugin:dialog|message", R"({"message": "Saved"})")), R"("Ok")");
  app.message_answer = "Cancel";
  EXPECT_EQ(shown(call("plugin:dialog|message",
                       R"({"message": "Leave?", "title": "Matter", "kind": "warning",
                           "buttons": "OkCancel"})")),
            R"("Cancel")");
  // An assertion that stops the test, because the lines below index into the list.
  ASSERT_EQ(app.messages.size(), 2u);
  EXPECT_EQ(app.messages[0].message, "Saved");
  EXPECT_EQ(app.messages[0].kind, "info");
  EXPECT_EQ(app.messages[0].buttons, "Ok");
  EXPECT_EQ(app.messages[1].message, "Leave?");
  EXPECT_EQ(app.messages[1].title, "Matter");
  EXPECT_EQ(app.messages[1].kind, "warning");
  EXPECT_EQ(app.messages[1].buttons, "OkCancel");

  // alert() with no argument sends an empty text; a box still appears.
  EXPECT_EQ(shown(call("plugin:dialog|message", "{}")), R"("Cancel")");
  // The answer is Cancel because message_answer still holds the value set for the second box.
  EXPECT_EQ(app.messages.back().message, "");

  app.messages.clear();
  // The arguments are checked before a box is shown. Values must match in case too, so okcancel is
  // refused although OkCancel works, and a kind that is no string is quoted in the message as its
  // JSON text.
  expect_replies({
      {"plugin:dialog|message", R"({"message": "x", "kind": "fatal"})",
       "error: invalid args for command message: unknown kind fatal"},
      {"plugin:dialog|message", R"({"message": "x", "kind": 3})",
       "error: invalid args for command message: unknown kind 3"},
      {"plugin:dialog|message", R"({"message": "x", "buttons": "Maybe"})",
       "error: invalid args for command message: unknown buttons Maybe"},
      {"plugin:dialog|message", R"({"message": "x", "buttons": "okcancel"})",
       "error: invalid args for command message: unknown buttons okcancel"},
  });
  EXPECT_TRUE(app.messages.empty());
}

// The shape of the reply follows the request and not the number of files chosen: one path answered
// to a multiple dialog is still a list.
TEST_F(Facilities, FileDialogsAnswerNothingOnePathOrAList) {
  struct DialogCase {
    std::string cmd;
    std::string args;
    // What the fake user picks: nullopt is a dialog that was cancelled. An empty list has to read
    // the same to the page, as null.
    std::optional<std::vector<std::string>> chosen;
    std::string reply;
  };
  const DialogCase cases[] = {
      {"plugin:dialog|open", "{}", std::nullopt, "null"},
      {"plugin:dialog|open", "{}", std::vector<std::string>{}, "null"},
      {"plugin:dialog|open", "{}", std::vector<std::string>{"/home/u/a.pdf"}, R"("/home/u/a.pdf")"},
      {"plugin:dialog|open", R"({"multiple": true})", std::nullopt, "null"},
      {"plugin:dialog|open", R"({"multiple": true})",
       std::vector<std::string>{"/home/u/a.pdf", "/home/u/b.pdf"},
       R"(["/home/u/a.pdf","/home/u/b.pdf"])"},
      {"plugin:dialog|open", R"({"multiple": true})", std::vector<std::string>{"/home/u/a.pdf"},
       R"(["/home/u/a.pdf"])"},
      {"plugin:dialog|save", "{}", std::nullopt, "null"},
      {"plugin:dialog|save", R"({"multiple": true})", std::vector<std::string>{"/home/u/out.pdf"},
       R"("/home/u/out.pdf")"},
  };
  for (const DialogCase& c : cases) {
    app.file_dialog_answer = c.chosen;
    EXPECT_EQ(shown(call(c.cmd, c.args)), c.reply) << c.cmd << c.args;
  }
  // One dialog for each row. The first row is an open and the last a save, which front() and
  // back() rely on below.
  ASSERT_EQ(app.file_dialogs.size(), std::size(cases));
  EXPECT_FALSE(app.file_dialogs.front().save);
  EXPECT_TRUE(app.file_dialogs.back().save);
  // The last row asked for multiple, but a save has a single destination, so the flag does not
  // reach the dialog.
  EXPECT_FALSE(app.file_dialogs.back().multiple);

  app.file_dialog_answer = std::nullopt;
  EXPECT_EQ(shown(call("plugin:dialog|open",
                       R"({"title": "Upload", "defaultPath": "/home/u", "directory": true,
                           "filters": [{"name": "PDF", "extensions": ["pdf", 7]}, "junk"]})")),
            "null");
  // Taken after the call, so that back() is the dialog just requested.
  const shell::FileDialogSpec& spec = app.file_dialogs.back();
  EXPECT_EQ(spec.title, "Upload");
  EXPECT_EQ(spec.default_path, "/home/u");
  EXPECT_TRUE(spec.directory);
  // Malformed parts are dropped without failing the call: the entry "junk" is no filter object,
  // and the extension 7 is no string. What is left is one filter with one extension.
  ASSERT_EQ(spec.filters.size(), 1u);
  EXPECT_EQ(spec.filters[0].name, "PDF");
  EXPECT_EQ(spec.filters[0].extensions, std::vector<std::string>{"pdf"});
}

#ifndef _WIN32
TEST_F(Facilities, PathCommandsWorkOnTheTextOfPaths) {
  app.folders[shell::UserFolder::downloads] = "/home/u/Downloads";
  // The program's own folders hang below these two: appConfig resolves under the roaming folder
  // and appData under the local one, each with the identifier appended.
  app.folders[shell::UserFolder::roaming_data] = "/home/u/.config";
  app.folders[shell::UserFolder::local_data] = "/home/u/.local/share";
  // A relative path is resolved against the working folder, so the expected reply has to be built
  // from it at run time.
  const std::string cwd = fs::current_path().string();
  // The rows show the rules for names. An extension is what follows the last dot of the last
  // component: archive.tar.gz gives gz, while the leading dot of .profile and the dot in the
  // folder v1.2 give none. basename strips ext only if something is left, so .pdf stays .pdf.
  // Paths are worked out as text and need not exist: home, u, ../v and a.pdf join to
  // home/u/../v/a.pdf, which folds to home/v/a.pdf.
  expect_replies({
      {"plugin:path|basename", R"({"path": "/home/u/report.pdf"})", R"("report.pdf")"},
      {"plugin:path|basename", R"({"path": "/home/u/report.pdf", "ext": ".pdf"})", R"("report")"},
      {"plugin:path|basename", R"({"path": "/home/u/.pdf", "ext": ".pdf"})", R"(".pdf")"},
      {"plugin:path|basename", R"({"path": "/home/u/"})", R"("u")"},
      {"plugin:path|basename", R"({"path": "/home/zo\u00eb/f\u00fcr J\u00fcrgen.pdf"})",
       "\"f\xC3\xBCr J\xC3\xBCrgen.pdf\""},
      {"plugin:path|dirname", R"({"path": "/home/u/report.pdf"})", R"("/home/u")"},
      {"plugin:path|extname", R"({"path": "/home/u/archive.tar.gz"})", R"("gz")"},
      {"plugin:path|extname", R"({"path": "/home/u/README"})", "error: the path has no extension"},
      {"plugin:path|extname", R"({"path": "/home/u/.profile"})",
       "error: the path has no extension"},
      {"plugin:path|extname", R"({"path": "/home/v1.2/README"})",
       "error: the path has no extension"},
      {"plugin:path|is_absolute", R"({"path": "/home/u"})", "true"},
      {"plugin:path|is_absolute", R"({"path": "home/u"})", "false"},
      {"plugin:path|join", R"({"paths": ["home", "u", "../v", "a.pdf"]})", R"("home/v/a.pdf")"},
      {"plugin:path|normalize", R"({"path": "/home/./u/../v//a.pdf"})", R"("/home/v/a.pdf")"},
      {"plugin:path|resolve", R"({"paths": ["/srv", "x", "..", "y"]})", R"("/srv/y")"},
      {"plugin:path|resolve", R"({"paths": ["a"]})", Json((fs::path(cwd) / "a").string()).dump()},
      {"plugin:path|resolve_directory", R"({"directory": "download"})", R"("/home/u/Downloads")"},
      {"plugin:path|resolve_directory", R"({"directory": "download", "path": "a.pdf"})",
       R"("/home/u/Downloads/a.pdf")"},
      {"plugin:path|resolve_directory", R"({"directory": "appConfig"})",
       R"("/home/u/.config/com.brevonco.orvane")"},
      {"plugin:path|resolve_directory", R"({"directory": "appData"})",
       R"("/home/u/.local/share/com.brevonco.orvane")"},
      {"plugin:path|resolve_directory", R"({"directory": "nope"})",
       "error: unknown directory nope"},
      {"plugin:path|resolve_directory", "{}", "error: invalid args: directory must be a string"},
      {"plugin:path|basename", "{}", "error: invalid args: path must be a string"},
      {"plugin:path|join", R"({"paths": "a/b"})", "error: invalid args: paths must be an array"},
      {"plugin:path|join", R"({"paths": ["a", 1]})",
       "error: invalid args: paths must hold strings"},
  });
}
#else
// Windows paths: drive letters, either separator read, the backslash written.
TEST_F(Facilities, PathCommandsWorkOnTheTextOfPaths) {
  app.folders[shell::UserFolder::downloads] = "C:\\Users\\u\\Downloads";
  // As on other systems, appConfig belongs under the roaming folder, which is what the row for it
  // below expects.
  app.folders[shell::UserFolder::roaming_data] = "C:\\Users\\u\\AppData\\Roaming";
  app.folders[shell::UserFolder::local_data] = "C:\\Users\\u\\AppData\\Local";
  const fs::path cwd = fs::current_path();
  expect_replies({
      {"plugin:path|basename", R"({"path": "C:\\Users\\u\\report.pdf"})", R"("report.pdf")"},
      {"plugin:path|basename", R"({"path": "C:/Users/u/report.pdf", "ext": ".pdf"})",
       R"("report")"},
      {"plugin:path|basename", R"({"path": "C:\\Users\\u\\"})", R"("u")"},
      {"plugin:path|basename", R"({"path": "C:\\Users\\zo\u00eb\\f\u00fcr J\u00fcrgen.pdf"})",
       "\"f\xC3\xBCr J\xC3\xBCrgen.pdf\""},
      {"plugin:path|dirname", R"({"path": "C:\\Users\\u\\report.pdf"})", R"("C:\\Users\\u")"},
      {"plugin:path|extname", R"({"path": "C:\\Users\\u\\archive.tar.gz"})", R"("gz")"},
      {"plugin:path|extname", R"({"path": "C:\\Users\\u\\README"})",
       "error: the path has no extension"},
      {"plugin:path|is_absolute", R"({"path": "C:\\Users\\u"})", "true"},
      {"plugin:path|is_absolute", R"({"path": "\\Users\\u"})", "false"},
      {"plugin:path|is_absolute", R"({"path": "C:Users"})", "false"},
      {"plugin:path|join", R"({"paths": ["home", "u", "../v", "a.pdf"]})", R"("home\\v\\a.pdf")"},
      {"plugin:path|normalize", R"({"path": "C:/Users/./u/../v//a.pdf"})",
       R"("C:\\Users\\v\\a.pdf")"},
      {"plugin:path|resolve", R"({"paths": ["D:\\srv", "x", "..", "y"]})", R"("D:\\srv\\y")"},
      {"plugin:path|resolve", R"({"paths": ["a"]})",
       Json(platform::path_to_utf8((cwd / "a").lexically_normal())).dump()},
      {"plugin:path|resolve_directory", R"({"directory": "download", "path": "a.pdf"})",
       R"("C:\\Users\\u\\Downloads\\a.pdf")"},
      {"plugin:path|resolve_directory", R"({"directory": "appConfig"})",
       R"("C:\\Users\\u\\AppData\\Roaming\\com.brevonco.orvane")"},
      {"plugin:path|resolve_directory", R"({"directory": "nope"})",
       "error: unknown directory nope"},
  });
}
#endif

#ifdef _WIN32
// The temporary folder is where TMP says, as long as it says something.
constexpr const char* TEMP_VARIABLE = "TMP";
void set_variable(const char* name, const std::string& value) {
  ::_putenv_s(name, value.c_str());
}
// With an empty value _putenv_s removes the variable instead of setting it to an empty text.
void unset_variable(const char* name) {
  ::_putenv_s(name, "");
}
#else
constexpr const char* TEMP_VARIABLE = "TMPDIR";
// The final 1 tells setenv to overwrite; with 0 a variable that is already set would keep its old
// value.
void set_variable(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}
// A variable that was unset before the test has to end up unset again, which setting it to an
// empty text would not do here.
void unset_variable(const char* name) {
  ::unsetenv(name);
}
#endif

// Puts an environment variable and the working folder back whatever the test does.
class ProcessState {
 public:
  // The value is copied into a string, because the text getenv points to may change once the
  // variable is set again.
  ProcessState() : cwd_(fs::current_path()) {
    if (const char* tmpdir = std::getenv(TEMP_VARIABLE)) tmpdir_ = tmpdir;
  }
  ~ProcessState() {
    // An empty optional records that the variable did not exist, so it is removed rather than set.
    if (tmpdir_)
      set_variable(TEMP_VARIABLE, *tmpdir_);
    else
      unset_variable(TEMP_VARIABLE);
    // The overload that reports through an error code is needed here, as an exception leaving a
    // destructor would end the program.
    std::error_code ignored;
    fs::current_path(cwd_, ignored);
  }

 private:
  fs::path cwd_;
  std::optional<std::string> tmpdir_;
};

// The process's folders can vanish under it; a page asking about them gets an error, not a crash.
TEST_F(Facilities, PathCommandsAnswerWhenTheSystemFoldersAreGone) {
  // Built before the first change, so that it holds the original values and its destructor runs
  // even if an assertion leaves the test early.
  ProcessState restore;
  // The folder gone is never created, so the variable names a place that does not exist.
  set_variable(TEMP_VARIABLE, (roaming.path() / "gone").string());
  EXPECT_EQ(shown(call("plugin:path|resolve_directory", R"({"directory": "temp"})")),
            "error: directory temp is not available");
  // The test gives the fake app no Downloads folder, which has to be reported like the missing
  // temporary folder.
  EXPECT_EQ(shown(call("plugin:path|resolve_directory", R"({"directory": "download"})")),
            "error: directory download is not available");

#ifndef _WIN32
  // Windows does not let the working folder of a process be removed.
  const fs::path doomed = roaming.path() / "cwd";
  // The order matters: the folder is entered while it exists and removed from under the process
  // afterwards, so that asking for the working folder fails.
  fs::create_directory(doomed);
  fs::current_path(doomed);
  fs::remove(doomed);
  // A relative path cannot be resolved without a working folder. Only the failure is checked, not
  // its text, which comes from the system.
  EXPECT_FALSE(call("plugin:path|resolve", R"({"paths": ["a"]})"));
#endif
}

TEST_F(Facilities, WindowStateCommandsCheckTheirArguments) {
  // Valid flags fill six bits, 0 to 63, so 64 is the first value with an unknown bit. A negative,
  // textual or fractional value fails earlier, as a wrong type, with its own message.
  // restore_state requires a label, unlike the window queries, which fall back to the main window.
  expect_replies({
      {"plugin:window-state|filename", "{}", R"(".window-state.json")"},
      {"plugin:window-state|save_window_state", R"({"flags": 64})",
       "error: Invalid state flags bits: 64"},
      {"plugin:window-state|restore_state", R"({"label": "main", "flags": 64})",
       "error: Invalid state flags bits: 64"},
      {"plugin:window-state|save_window_state", R"({"flags": -1})",
       "error: invalid args: flags must be an unsigned integer"},
      {"plugin:window-state|save_window_state", R"({"flags": "x"})",
       "error: invalid args: flags must be an unsigned integer"},
      {"plugin:window-state|save_window_state", R"({"flags": 1.5})",
       "error: invalid args: flags must be an unsigned integer"},
      {"plugin:window-state|restore_state", R"({"label": "nope"})",
       "error: Couldn't find window with label: nope"},
      {"plugin:window-state|restore_state", "{}", "error: invalid args: label must be a string"},
  });
  // The refused calls must have neither touched the window nor written the state file.
  EXPECT_TRUE(main.calls.empty());
  EXPECT_FALSE(fs::exists(state_file()));

  // No state file exists yet, as checked just above, and restoring then still succeeds with null.
  // The save after it, with all six bits set, is what creates the file.
  EXPECT_EQ(shown(call("plugin:window-state|restore_state", R"({"label": "main"})")), "null");
  EXPECT_EQ(shown(call("plugin:window-state|save_window_state", R"({"flags": 63})")), "null");
  EXPECT_TRUE(fs::exists(state_file()));
}

}  // namespace
}  // namespace orvane::testing
