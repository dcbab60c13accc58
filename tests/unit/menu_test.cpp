/*
 * Checks the menu in two layers. The shell's small functions (standard item traits, accelerator
 * texts, mnemonics) run against tables of literal inputs and results. Then build_app_menu fills a
 * fake app, whose recorded menu bar is flattened into lines and compared with the expected tree.
 * Later tests put that bar's own texts through the same parse_accelerator and mnemonic_key, so a
 * fault in either can surface there too; the table tests narrow it down. No state passes between
 * tests, as the bar is built afresh on a new fake app.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "menu/app_menu.h"
#include "shell/menu.h"

namespace orvane {
namespace {

using shell::Accelerator;
using shell::MenuEntry;
using shell::parse_accelerator;
using shell::StandardItem;
using Kind = MenuEntry::Kind;

// ---------------------------------------------------------------------------------------------
// Standard items

struct TraitsCase {
  StandardItem kind;
  const char* label;
  // Empty when the kind has no default shortcut.
  const char* shortcut;
  // Independent of the shortcut: hide_others is disabled and still has Ctrl+Alt+H.
  bool enabled;
};

// The loop walks the rows, not the enum, so a new kind is covered only once it has a row here.
TEST(StandardItemTraits, MatchTheWindowsBehaviourOfEachKind) {
  const TraitsCase cases[] = {
      {StandardItem::about, "&About", "", true},
      {StandardItem::services, "Services", "", false},
      {StandardItem::hide, "&Hide", "Ctrl+H", true},
      {StandardItem::hide_others, "Hide Others", "Ctrl+Alt+H", false},
      {StandardItem::show_all, "Show All", "", false},
      {StandardItem::quit, "&Exit", "", true},
      {StandardItem::close_window, "Close", "Alt+F4", true},
      {StandardItem::undo, "Undo", "Ctrl+Z", true},
      {StandardItem::redo, "Redo", "Ctrl+Y", true},
      {StandardItem::cut, "Cu&t", "Ctrl+X", true},
      {StandardItem::copy, "&Copy", "Ctrl+C", true},
      {StandardItem::paste, "&Paste", "Ctrl+V", true},
      {StandardItem::select_all, "Select &All", "Ctrl+A", true},
      {StandardItem::full_screen, "Toggle Full Screen", "", false},
      {StandardItem::minimize, "&Minimize", "Ctrl+M", true},
      {StandardItem::maximize, "Ma&ximize", "", true},
  };
  for (const auto& c : cases) {
    const auto& traits = shell::standard_item_traits(c.kind);
    SCOPED_TRACE(c.label);
    // Catches a lookup that returns another kind's row, and says which kind came back.
    EXPECT_EQ(traits.kind, c.kind);
    EXPECT_EQ(traits.default_label, c.label);
    EXPECT_EQ(traits.default_shortcut, c.shortcut);
    EXPECT_EQ(traits.enabled, c.enabled);
  }
}

// ---------------------------------------------------------------------------------------------
// Accelerators

Accelerator keys(std::string key, bool ctrl = false, bool shift = false, bool alt = false,
                 bool super = false) {
  // Filled by position, so the order here must follow Accelerator's fields: a swap of two
  // modifiers would still compile. The key is the parser's name for it, such as "comma" for ","
  // and a lower-case "n" for "N".
  return Accelerator{ctrl, shift, alt, super, std::move(key)};
}

struct AcceleratorCase {
  const char* text;
  // Nothing means that the text must be refused as a whole, not read in part.
  std::optional<Accelerator> expected;
};

// Spelled out so that a failure shows which modifier or key differs.
std::string describe(const std::optional<Accelerator>& a) {
  if (!a) return "nothing";
  // The leading std::string makes each + a concatenation, and the parentheses are needed because +
  // binds tighter than ?:. Ctrl and shift with the key n give ctrl+shift+"n". The quotes keep an
  // empty or blank key visible.
  return std::string(a->ctrl ? "ctrl+" : "") + (a->shift ? "shift+" : "") + (a->alt ? "alt+" : "") +
         (a->super ? "super+" : "") + '"' + a->key + '"';
}

// Taking the array by reference lets N be deduced, so a table can grow without a size to keep in
// step.
template <std::size_t N>
void expect_all(const AcceleratorCase (&cases)[N]) {
  for (const auto& c : cases) {
    // Quoted, so that a blank at either end of a text such as " Ctrl+N" can be seen in the
    // failure.
    SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
    EXPECT_EQ(describe(parse_accelerator(c.text)), describe(c.expected));
  }
}

// These names only label positions in a call to keys(). All four are plain true, so the compiler
// accepts them in any slot: keys("n", SHIFT) would set ctrl.
constexpr bool CTRL = true;
constexpr bool SHIFT = true;
constexpr bool ALT = true;
constexpr bool SUPER = true;
// Holds the place of a modifier that is skipped: keys("F4", NO, NO, ALT) is Alt+F4.
constexpr bool NO = false;

// CmdOrCtrl reads as plain ctrl. Shift stays a modifier of its own and does not change the key, so
// CmdOrCtrl+Shift+N is still a lower-case "n".
TEST(ParseAccelerator, EveryShortcutTextOfTheMenu) {
  const AcceleratorCase cases[] = {
      {"CmdOrCtrl+,", keys("comma", CTRL)},
      {"CmdOrCtrl+N", keys("n", CTRL)},
      {"CmdOrCtrl+Shift+N", keys("n", CTRL, SHIFT)},
      {"CmdOrCtrl+U", keys("u", CTRL)},
      {"CmdOrCtrl+R", keys("r", CTRL)},
      {"CmdOrCtrl+0", keys("0", CTRL)},
      {"CmdOrCtrl+=", keys("equal", CTRL)},
      {"CmdOrCtrl+-", keys("minus", CTRL)},
      {"CmdOrCtrl+1", keys("1", CTRL)},
      {"CmdOrCtrl+2", keys("2", CTRL)},
      {"CmdOrCtrl+3", keys("3", CTRL)},
      {"CmdOrCtrl+4", keys("4", CTRL)},
      {"CmdOrCtrl+5", keys("5", CTRL)},
      {"CmdOrCtrl+6", keys("6", CTRL)},
      {"Ctrl+H", keys("h", CTRL)},
      {"Ctrl+Alt+H", keys("h", CTRL, NO, ALT)},
      {"Alt+F4", keys("F4", NO, NO, ALT)},
      {"Ctrl+Z", keys("z", CTRL)},
      {"Ctrl+Y", keys("y", CTRL)},
      {"Ctrl+X", keys("x", CTRL)},
      {"Ctrl+C", keys("c", CTRL)},
      {"Ctrl+V", keys("v", CTRL)},
      {"Ctrl+A", keys("a", CTRL)},
      {"Ctrl+M", keys("m", CTRL)},
  };
  expect_all(cases);
}

// Modifiers come in any order and letter case, and a key may stand without one. Cmd and Command
// mean super, not ctrl; therefore CmdOrCtrl+Cmd+N names two different modifiers and is accepted.
TEST(ParseAccelerator, ModifierNamesAndTheirLetterCase) {
  const AcceleratorCase cases[] = {
      {"CommandOrControl+N", keys("n", CTRL)},
      {"Control+N", keys("n", CTRL)},
      {"cmdorctrl+n", keys("n", CTRL)},
      {"CTRL+SHIFT+n", keys("n", CTRL, SHIFT)},
      {"Option+N", keys("n", NO, NO, ALT)},
      {"Super+N", keys("n", NO, NO, NO, SUPER)},
      {"Cmd+N", keys("n", NO, NO, NO, SUPER)},
      {"command+N", keys("n", NO, NO, NO, SUPER)},
      {"Shift+Alt+Super+Ctrl+N", keys("n", CTRL, SHIFT, ALT, SUPER)},
      {"CmdOrCtrl+Cmd+N", keys("n", CTRL, NO, NO, SUPER)},
      {"N", keys("n")},
  };
  expect_all(cases);
}

// Several spellings may lead to one key: Enter and Return both give "Return". The plus key has to
// be written as the word Plus, because the sign itself separates the parts. Function keys run from
// F1 to F24 in either letter case, and the result has a capital F.
TEST(ParseAccelerator, KeyNames) {
  const AcceleratorCase cases[] = {
      {"Ctrl+a", keys("a", CTRL)},
      {"Ctrl+9", keys("9", CTRL)},
      {"Ctrl+.", keys("period", CTRL)},
      {"Ctrl+/", keys("slash", CTRL)},
      {"Ctrl+;", keys("semicolon", CTRL)},
      {"Ctrl+'", keys("apostrophe", CTRL)},
      {"Ctrl+[", keys("bracketleft", CTRL)},
      {"Ctrl+]", keys("bracketright", CTRL)},
      {"Ctrl+\\", keys("backslash", CTRL)},
      {"Ctrl+`", keys("grave", CTRL)},
      {"Ctrl+Plus", keys("plus", CTRL)},
      {"Ctrl+plus", keys("plus", CTRL)},
      {"F1", keys("F1")},
      {"Shift+f12", keys("F12", NO, SHIFT)},
      {"F24", keys("F24")},
      {"Ctrl+Enter", keys("Return", CTRL)},
      {"Ctrl+Return", keys("Return", CTRL)},
      {"Esc", keys("Escape")},
      {"escape", keys("Escape")},
      {"Ctrl+Tab", keys("Tab", CTRL)},
      {"Ctrl+Space", keys("space", CTRL)},
      {"Alt+Backspace", keys("BackSpace", NO, NO, ALT)},
      {"Shift+Delete", keys("Delete", NO, SHIFT)},
      {"Shift+Insert", keys("Insert", NO, SHIFT)},
      {"Ctrl+Home", keys("Home", CTRL)},
      {"Ctrl+End", keys("End", CTRL)},
      {"Ctrl+PageUp", keys("Page_Up", CTRL)},
      {"Ctrl+PageDown", keys("Page_Down", CTRL)},
      {"Alt+Up", keys("Up", NO, NO, ALT)},
      {"Alt+Down", keys("Down", NO, NO, ALT)},
      {"Alt+Left", keys("Left", NO, NO, ALT)},
      {"Alt+Right", keys("Right", NO, NO, ALT)},
  };
  expect_all(cases);
}

// A text is refused when a part is empty, when no key follows the modifiers, when a key is not the
// last part, or when a modifier comes twice. Twice counts by meaning, not by spelling:
// CmdOrCtrl+Control+N is ctrl two times and Cmd+Super+N is super two times. Blanks are not
// trimmed, and F01 is not taken for F1.
TEST(ParseAccelerator, AnythingElseYieldsNothing) {
  const AcceleratorCase cases[] = {
      {"", std::nullopt},
      {"+", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"+N", std::nullopt},
      {"Ctrl++N", std::nullopt},
      {"CmdOrCtrl++", std::nullopt},
      {"Ctrl", std::nullopt},
      {"Ctrl+Shift", std::nullopt},
      {"Ctrl+Ctrl+N", std::nullopt},
      {"CmdOrCtrl+Control+N", std::nullopt},
      {"Alt+Option+N", std::nullopt},
      {"Cmd+Super+N", std::nullopt},
      {"Ctrl+N+M", std::nullopt},
      {"N+Ctrl", std::nullopt},
      {"Ctrl+Hyper+N", std::nullopt},
      {"Meta+N", std::nullopt},
      {"Ctrl+ N", std::nullopt},
      {"Ctrl +N", std::nullopt},
      {" Ctrl+N", std::nullopt},
      {"Ctrl+NN", std::nullopt},
      {"Ctrl+10", std::nullopt},
      {"Ctrl+!", std::nullopt},
      {"Ctrl+ ", std::nullopt},
      {"F0", std::nullopt},
      {"F25", std::nullopt},
      {"F01", std::nullopt},
      {"F1x", std::nullopt},
      {"Ctrl+\xc3\xa9", std::nullopt},
      {"Ctrl+Page Up", std::nullopt},
  };
  expect_all(cases);
}

// ---------------------------------------------------------------------------------------------
// Mnemonics

TEST(MnemonicKey, TheCharacterAfterTheFirstSingleAmpersand) {
  // A doubled ampersand is a literal one and is skipped as a pair. In "&&&Odd" the first two form
  // the pair and the third marks the O, giving 'o'. The first single ampersand decides even if
  // nothing usable follows: before a blank, a non-ASCII letter or the end there is no mnemonic.
  // Letters come back in lower case.
  const std::pair<const char*, std::optional<char>> cases[] = {
      {"&File", 'f'},
      {"Cu&t", 't'},
      {"Select &All", 'a'},
      {"&ORVANE", 'o'},
      {"Ma&ximize", 'x'},
      {"&1 Recent", '1'},
      {"File", std::nullopt},
      {"", std::nullopt},
      {"&", std::nullopt},
      {"Tools&", std::nullopt},
      {"R&&D", std::nullopt},
      {"R&&D &Lab", 'l'},
      {"&&&Odd", 'o'},
      {"& Space", std::nullopt},
      {"&\xc3\xa9t\xc3\xa9", std::nullopt},
      {"&a&b", 'a'},
  };
  for (const auto& [label, key] : cases) EXPECT_EQ(shell::mnemonic_key(label), key) << label;
}

// ---------------------------------------------------------------------------------------------
// The menu tree

// One line of the menu bar, flattened: the submenu it sits in and what it shows.
struct Line {
  // The parent's label exactly as stored, ampersand included; empty for the submenus of the bar
  // itself.
  std::string menu;
  Kind kind;
  std::string label;
  std::string id;
  // The text stored in the entry, not its kind's default: hide is expected with none here although
  // its traits say Ctrl+H.
  std::string shortcut;
  // Compared for every line, so commands, separators and submenus must carry this default as well.
  StandardItem standard = StandardItem::about;
  bool enabled = true;
  bool operator==(const Line&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Line.
// Without it a mismatch would be printed as raw bytes.
void PrintTo(const Line& l, std::ostream* os) {
  // Indexed by the value of Kind, so the order must match the enum. A new kind needs a name here,
  // or the index runs past the end.
  static const char* const kinds[] = {"command", "standard", "separator", "submenu"};
  *os << l.menu << ": " << kinds[static_cast<int>(l.kind)] << " \"" << l.label << "\" id \"" << l.id
      << "\" shortcut \"" << l.shortcut << "\" standard " << static_cast<int>(l.standard)
      << (l.enabled ? " enabled" : " disabled");
}

Line cmd(std::string menu, std::string label, std::string id, std::string shortcut = "") {
  return {std::move(menu), Kind::command, std::move(label), std::move(id), std::move(shortcut)};
}
// An empty label or shortcut expects the entry to bring no text of its own. The id is expected to
// be empty, as only commands have one in this tree.
Line std_item(std::string menu, StandardItem kind, std::string label = "", bool enabled = true,
              std::string shortcut = "") {
  return {std::move(menu),     Kind::standard, std::move(label), "",
          std::move(shortcut), kind,           enabled};
}
Line sep(std::string menu) {
  return {std::move(menu), Kind::separator, "", "", ""};
}

// Each submenu's own line comes first, then its entries in order, two levels deep.
std::vector<Line> flatten(const std::vector<MenuEntry>& bar) {
  std::vector<Line> lines;
  for (const auto& top : bar) {
    lines.push_back({"", top.kind, top.label, top.id, top.shortcut, top.standard, top.enabled});
    for (const auto& e : top.entries) {
      // Entries below this level would not reach the lines, so their presence is reported here. It
      // is EXPECT because ASSERT cannot be used in a function that returns a value.
      EXPECT_TRUE(e.entries.empty()) << "nested submenu in " << top.label;
      lines.push_back({top.label, e.kind, e.label, e.id, e.shortcut, e.standard, e.enabled});
    }
  }
  return lines;
}

// Returns a copy of the bar, which outlives the local fake app.
std::vector<MenuEntry> built_menu() {
  testing::FakeApp app;
  EXPECT_TRUE(build_app_menu(app).ok());
  return app.menu_bar;
}

TEST(AppMenu, TreeIsTheProductsMenuLineByLine) {
  const std::string P = "&ORVANE";
  const Line top = {"", Kind::submenu, "", "", ""};
  auto sub = [&](std::string label) {
    Line l = top;
    l.label = std::move(label);
    return l;
  };
  // Marks services, hide_others, show_all and full_screen, the same kinds that the traits table
  // has as disabled.
  constexpr bool DISABLED = false;
  const std::vector<Line> expected = {
      sub("&ORVANE"),
      std_item(P, StandardItem::about, "About ORVANE"),
      cmd(P, "Check for Updates...", "updates"),
      sep(P),
      cmd(P, "Settings...", "settings", "CmdOrCtrl+,"),
      cmd(P, "Reset Permissions", "reset_permissions"),
      sep(P),
      std_item(P, StandardItem::services, "", DISABLED),
      sep(P),
      std_item(P, StandardItem::hide),
      std_item(P, StandardItem::hide_others, "", DISABLED),
      std_item(P, StandardItem::show_all, "", DISABLED),
      sep(P),
      std_item(P, StandardItem::quit, "", true, "CmdOrCtrl+Q"),

      sub("&File"),
      cmd("&File", "New Matter", "new_matter", "CmdOrCtrl+N"),
      cmd("&File", "New Invoice", "new_invoice", "CmdOrCtrl+Shift+N"),
      cmd("&File", "Upload Files...", "upload", "CmdOrCtrl+U"),
      sep("&File"),
      std_item("&File", StandardItem::close_window),
      sep("&File"),
      cmd("&File", "Print...", "print", "CmdOrCtrl+P"),

      sub("&Edit"),
      std_item("&Edit", StandardItem::undo),
      std_item("&Edit", StandardItem::redo),
      sep("&Edit"),
      std_item("&Edit", StandardItem::cut),
      std_item("&Edit", StandardItem::copy),
      std_item("&Edit", StandardItem::paste),
      std_item("&Edit", StandardItem::select_all),
      sep("&Edit"),
      cmd("&Edit", "Find...", "find", "CmdOrCtrl+F"),

      sub("&View"),
      cmd("&View", "Reload", "reload", "CmdOrCtrl+R"),
      sep("&View"),
      cmd("&View", "Actual Size", "zoom_reset", "CmdOrCtrl+0"),
      cmd("&View", "Zoom In", "zoom_in", "CmdOrCtrl+="),
      cmd("&View", "Zoom Out", "zoom_out", "CmdOrCtrl+-"),
      sep("&View"),
      std_item("&View", StandardItem::full_screen, "", DISABLED),

      sub("&Go"),
      cmd("&Go", "Home", "go_home", "CmdOrCtrl+1"),
      cmd("&Go", "Matters", "go_matters", "CmdOrCtrl+2"),
      cmd("&Go", "Files", "go_files", "CmdOrCtrl+3"),
      cmd("&Go", "Calendar", "go_calendar", "CmdOrCtrl+4"),
      cmd("&Go", "Billing", "go_billing", "CmdOrCtrl+5"),
      cmd("&Go", "Assistant", "go_assistant", "CmdOrCtrl+6"),
      sep("&Go"),
      cmd("&Go", "Tasks", "go_tasks"),
      cmd("&Go", "Compliance", "go_compliance"),

      sub("&Window"),
      std_item("&Window", StandardItem::minimize),
      std_item("&Window", StandardItem::maximize, "Zoom"),

      sub("&Help"),
      cmd("&Help", "Help and Support", "help_centre"),
      cmd("&Help", "Legal and Privacy", "help_legal"),
      cmd("&Help", "Open ORVANE in Browser", "help_browser"),
  };
  // Equality goes position by position, so order counts, and so does the place of each separator.
  EXPECT_EQ(flatten(built_menu()), expected);
}

// Whatever shortcut an item ends up with: its own, or its standard kind's default.
std::string effective_shortcut(const MenuEntry& e) {
  if (e.kind == Kind::standard)
    return std::string(shell::standard_item_traits(e.standard).default_shortcut);
  return e.shortcut;
}

// Compares parsed accelerators rather than texts, so that Ctrl+N and CmdOrCtrl+N would count as
// the same shortcut. The list spans the whole bar, and a clash between two menus is found too.
TEST(AppMenu, EveryShortcutParsesAndNoTwoItemsShareOne) {
  std::vector<Accelerator> seen;
  for (const auto& top : built_menu()) {
    for (const auto& e : top.entries) {
      const std::string text = effective_shortcut(e);
      if (text.empty()) continue;
      SCOPED_TRACE(top.label + " / " + text);
      const auto accelerator = parse_accelerator(text);
      ASSERT_TRUE(accelerator.has_value()) << "an item would silently lose its shortcut";
      EXPECT_EQ(std::count(seen.begin(), seen.end(), *accelerator), 0);
      seen.push_back(*accelerator);
    }
  }
  // An empty bar would skip both loops and pass without having checked anything.
  EXPECT_FALSE(seen.empty());
}

TEST(AppMenu, GoOffersShortcutsOnlyForItsFirstSixCommands) {
  // Kept in a variable because the iterator below points into it, and each call to built_menu
  // returns a different vector.
  const auto bar = built_menu();
  const auto go =
      std::find_if(bar.begin(), bar.end(), [](const auto& e) { return e.label == "&Go"; });
  ASSERT_NE(go, bar.end());
  std::vector<std::string> with_shortcut, without;
  // One pass sorts the commands into two lists in menu order; the separator is left out.
  for (const auto& e : go->entries)
    if (e.kind == Kind::command) (e.shortcut.empty() ? without : with_shortcut).push_back(e.id);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(with_shortcut, (std::vector<std::string>{"go_home", "go_matters", "go_files",
                                                     "go_calendar", "go_billing", "go_assistant"}));
  EXPECT_EQ(without, (std::vector<std::string>{"go_tasks", "go_compliance"}));
}

// mnemonic_key folds letter case, so labels marked at "F" and at "f" would clash.
TEST(AppMenu, EveryMenuOfTheBarHasItsOwnMnemonic) {
  std::vector<char> keys;
  for (const auto& top : built_menu()) {
    const auto key = shell::mnemonic_key(top.label);
    ASSERT_TRUE(key.has_value()) << top.label;
    // Counted before the key is added, or it would find itself.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), *key), 0) << top.label;
    keys.push_back(*key);
  }
  // Also fixes the order of the menus, from &ORVANE to &Help.
  EXPECT_EQ(keys, (std::vector<char>{'o', 'f', 'e', 'v', 'g', 'w', 'h'}));
}

// Stands in for an app that cannot attach a menu: it takes the entries, records nothing and
// returns an error.
class RefusingMenuApp : public testing::FakeApp {
 public:
  shell::Result<void> set_menu(std::vector<MenuEntry>) override {
    return shell::make_error("menu bar refused");
  }
};

// The error from set_menu must reach the caller of build_app_menu with its message unchanged.
TEST(AppMenu, AttachingFailureIsReturned) {
  RefusingMenuApp app;
  const auto result = build_app_menu(app);
  // Stops the test here on success, since the next line reads an error that would not exist.
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "menu bar refused");
}

}  // namespace
}  // namespace orvane
