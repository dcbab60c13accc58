/*
 * Shows the shell's modal boxes and turns their outcome into plain answers. Questions with buttons
 * go through a task dialog, simple notices through a message box, and boxes with text fields
 * through a dialog template built in memory, whose procedure fills an answer object on the
 * caller's stack. These calls block until the box is closed, so locals they point to stay valid.
 * Text comes in as UTF-8 and is widened first; what the user types is converted back. One function
 * shows nothing and sends editing shortcuts as keystrokes.
 */
#include "shell/windows/win_dialogs.h"

#include <commctrl.h>

#include <cstring>
#include <vector>

#include "platform/windows/text.h"
#include "shell/bad_days.h"

namespace orvane::shell::windows {

namespace {

std::wstring wide(std::string_view text) {
  // A page's text may hold bytes that are not UTF-8: shown repaired, never dropped.
  if (auto converted = platform::utf16_from_utf8(text)) return *converted;
  // One bad byte sends the whole text through here, and every byte from 0x80 up becomes its own
  // U+FFFD: a valid two-byte "é" next to a stray 0xFF gives three of them.
  std::wstring repaired;
  for (unsigned char c : text) repaired += c < 0x80 ? wchar_t(c) : L'\xfffd';
  return repaired;
}

// A task dialog of the program's own; its answer, or `cautious` when it could not be shown.
int run_task_dialog(TASKDIALOGCONFIG& dialog, int cautious, BOOL* checked = nullptr) {
  int answer = cautious;
  if (FAILED(::TaskDialogIndirect(&dialog, &answer, nullptr, checked))) return cautious;
  // Escape and the close box give IDCANCEL (2) here, not `cautious`; the program's own button ids
  // start at 100, so they cannot be mistaken for it.
  return answer;
}

// A question with two answers. The cautious one is the default button, and the answer when the
// box cannot be shown; Escape and closing the box answer neither, which callers take as no.
// No icon with a null `icon`, no second paragraph with an empty `content`.
int ask_between(HWND owner, const std::wstring& title, PCWSTR icon, const std::wstring& heading,
                const std::wstring& content, const TASKDIALOG_BUTTON (&buttons)[2], int cautious) {
  TASKDIALOGCONFIG dialog{};
  dialog.cbSize = sizeof dialog;
  dialog.hwndParent = owner;
  dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  // The structure only borrows these pointers, so the caller's strings and buttons must live until
  // the box is closed.
  dialog.pszWindowTitle = title.c_str();
  dialog.pszMainIcon = icon;
  dialog.pszMainInstruction = heading.c_str();
  dialog.pszContent = content.empty() ? nullptr : content.c_str();
  dialog.pButtons = buttons;
  dialog.cButtons = 2;
  dialog.nDefaultButton = cautious;
  return run_task_dialog(dialog, cautious);
}

// A dialog template put together in memory, as resource files describe them, so that the box's
// lines can be the program's words of the moment. Units are dialog units.
constexpr WORD BUTTON_CLASS = 0x0080, EDIT_CLASS = 0x0081, STATIC_CLASS = 0x0082;

// Writes a dialog header and its items into one byte buffer. The header comes first, each
// control() appends an item and raises the header's count, and get() comes last, since a later
// append may move the buffer. The order of the control() calls is also the Tab order.
class DialogTemplate {
 public:
  DialogTemplate(const std::wstring& title, short width, short height) {
    // DS_SETFONT announces the point size and face name written after the title; without it they
    // would be taken for the start of the first item.
    add(DWORD(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU));
    add(DWORD(0));
    count_at_ = bytes_.size();
    // The number of items, at offset 8 after the two DWORDs; control() raises it in place.
    add(WORD(0));
    for (short v : {short(0), short(0), width, height}) add(WORD(v));
    add(WORD(0));  // no menu
    add(WORD(0));  // the standard class
    text(title);
    add(WORD(9));
    text(L"Segoe UI");
  }
  // An item must start on a DWORD boundary, so zeros are added before it: after 50 bytes, two of
  // them put it at 52. Its fields then follow without gaps.
  void control(WORD id, WORD kind, DWORD style, const std::wstring& words, short x, short y,
               short w, short h) {
    while (bytes_.size() % 4) bytes_.push_back(0);
    add(DWORD(style | WS_CHILD | WS_VISIBLE));
    add(DWORD(0));
    for (short v : {x, y, w, h}) add(WORD(v));
    add(id);
    // Says that a predefined class number follows, not a class name.
    add(WORD(0xFFFF));
    add(kind);
    text(words);
    add(WORD(0));
    WORD count = 0;
    std::memcpy(&count, bytes_.data() + count_at_, sizeof count);
    ++count;
    std::memcpy(bytes_.data() + count_at_, &count, sizeof count);
  }
  // Lines of text from outside (a server's, a page's), one under the other from the top, with
  // ids from `id` on; they are shown as they are, never as accelerators.
  void text_lines(WORD& id, const std::vector<std::string>& lines, short width, short line_height) {
    // Callers reckon with the same 8 units and line height to place what comes below: two lines of
    // 20 start at 8 and 28, and the next control at 48.
    short y = 8;
    for (const std::string& line : lines) {
      control(id++, STATIC_CLASS, SS_LEFT | SS_NOPREFIX, wide(line), 8, y, width - 16,
              line_height - 2);
      y = static_cast<short>(y + line_height);
    }
  }
  const DLGTEMPLATE* get() {
    while (bytes_.size() % 4) bytes_.push_back(0);
    return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data());
  }

 private:
  // The argument's type decides how many bytes are written, hence the casts at the calls: an int
  // where a WORD belongs would shift everything after it.
  template <class T>
  void add(T value) {
    unsigned char raw[sizeof value];
    std::memcpy(raw, &value, sizeof value);
    for (unsigned char byte : raw) bytes_.push_back(byte);
  }
  void text(const std::wstring& words) {
    for (wchar_t c : words) add(WORD(c));
    add(WORD(0));
  }
  std::vector<unsigned char> bytes_;
  std::size_t count_at_ = 0;
};

// Kept clear of IDOK (1), IDCANCEL (2) and the label ids, which count up from 100.
constexpr WORD USER_FIELD = 200, PASSWORD_FIELD = 201, ANSWER_FIELD = 202, STOP_BOX = 203;

std::string text_of(HWND control) {
  const int length = ::GetWindowTextLengthW(control);
  // The extra place is for the terminating zero. GetWindowTextW answers the length without it, so
  // the resize drops it again, and an empty field gives an empty string.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), length + 1)));
  return platform::utf8_from_utf16(text);
}

// Goes both ways: `initial` fills the field when the box opens, the other two are set when it
// ends.
struct PromptAnswer {
  std::wstring initial;
  std::string typed;
  bool stop = false;
};

// The PromptAnswer arrives with WM_INITDIALOG only, so its pointer is kept in DWLP_USER for the
// command that ends the box.
INT_PTR CALLBACK prompt_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      auto* answer = reinterpret_cast<PromptAnswer*>(lparam);
      ::SetDlgItemTextW(dialog, ANSWER_FIELD, answer->initial.c_str());
      ::SetFocus(::GetDlgItem(dialog, ANSWER_FIELD));
      // FALSE because the focus was set here; TRUE would let Windows move it to its own choice.
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
        auto* answer = reinterpret_cast<PromptAnswer*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        // Read on Cancel too, because a ticked box counts even then. When the checkbox was not
        // offered, it reads as not ticked.
        answer->typed = text_of(::GetDlgItem(dialog, ANSWER_FIELD));
        answer->stop = ::IsDlgButtonChecked(dialog, STOP_BOX) == BST_CHECKED;
        ::EndDialog(dialog, LOWORD(wparam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

// Works as the prompt's procedure does, with Credentials behind the pointer; they are filled on OK
// only, so a cancelled box copies out nothing typed.
INT_PTR CALLBACK sign_in_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      ::SetFocus(::GetDlgItem(dialog, USER_FIELD));
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        auto* answer = reinterpret_cast<Credentials*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        answer->user = text_of(::GetDlgItem(dialog, USER_FIELD));
        answer->password = text_of(::GetDlgItem(dialog, PASSWORD_FIELD));
        ::EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) {
        ::EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

std::optional<Credentials> ask_sign_in(HWND owner, const SignInBox& text) {
  std::vector<std::string> lines;
  // Empty parts take no line, and the box grows with the rest: one line puts the fields at 28 in a
  // box 98 high, four put them at 88 in one 158 high.
  for (const std::string* line : {&text.heading, &text.other_site, &text.realm, &text.retry})
    if (!line->empty()) lines.push_back(*line);
  const short width = 240;
  const short line_height = 20;
  const short fields_top = static_cast<short>(8 + line_height * lines.size());
  DialogTemplate box(wide(text.title), width, static_cast<short>(fields_top + 70));
  WORD id = 100;
  box.text_lines(id, lines, width, line_height);
  // A label's access key moves the focus to the next control that takes it, so each label is added
  // right before its field.
  box.control(id++, STATIC_CLASS, SS_LEFT, L"&User name", 8, static_cast<short>(fields_top + 2), 60,
              10);
  box.control(USER_FIELD, EDIT_CLASS, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, L"", 72, fields_top,
              width - 80, 12);
  box.control(id++, STATIC_CLASS, SS_LEFT, L"&Password", 8, static_cast<short>(fields_top + 20), 60,
              10);
  box.control(PASSWORD_FIELD, EDIT_CLASS, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD,
              L"", 72, static_cast<short>(fields_top + 18), width - 80, 12);
  box.control(IDCANCEL, BUTTON_CLASS, WS_TABSTOP | BS_PUSHBUTTON, L"Cancel", width - 128,
              static_cast<short>(fields_top + 44), 56, 14);
  box.control(IDOK, BUTTON_CLASS, WS_TABSTOP | BS_DEFPUSHBUTTON, L"&Sign In", width - 64,
              static_cast<short>(fields_top + 44), 56, 14);
  Credentials answer;
  const INT_PTR chosen =
      ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), box.get(), owner, sign_in_procedure,
                                reinterpret_cast<LPARAM>(&answer));
  // Cancel, Escape and a box that could not be made all end here.
  if (chosen != IDOK) return std::nullopt;
  return answer;
}

std::optional<std::string> show_page_prompt(HWND owner, const std::string& title,
                                            const ScriptDialogText& text,
                                            const std::string& default_text, bool offer_stop,
                                            bool& stop) {
  std::vector<std::string> lines;
  if (!text.asker.empty()) lines.push_back(text.asker + " says");
  lines.push_back(text.message);
  const short width = 240;
  const short line_height = 20;
  const short field_top = static_cast<short>(8 + line_height * lines.size());
  // Moves the buttons and the bottom edge down to make room for the checkbox: with two lines of
  // text, the buttons go from 70 to 86 and the height from 94 to 110.
  const short stop_height = offer_stop ? 16 : 0;
  DialogTemplate box(wide(text.asker.empty() ? title : text.asker), width,
                     static_cast<short>(field_top + 46 + stop_height));
  WORD id = 100;
  box.text_lines(id, lines, width, line_height);
  box.control(ANSWER_FIELD, EDIT_CLASS, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, L"", 8, field_top,
              width - 16, 12);
  if (offer_stop)
    box.control(STOP_BOX, BUTTON_CLASS, WS_TABSTOP | BS_AUTOCHECKBOX, L"Stop this page's dialogs",
                8, static_cast<short>(field_top + 18), width - 16, 12);
  const short buttons_top = static_cast<short>(field_top + 22 + stop_height);
  box.control(IDCANCEL, BUTTON_CLASS, WS_TABSTOP | BS_PUSHBUTTON, L"Cancel", width - 128,
              buttons_top, 56, 14);
  box.control(IDOK, BUTTON_CLASS, WS_TABSTOP | BS_DEFPUSHBUTTON, L"OK", width - 64, buttons_top, 56,
              14);
  PromptAnswer answer{wide(default_text), {}, false};
  const INT_PTR chosen =
      ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), box.get(), owner, prompt_procedure,
                                reinterpret_cast<LPARAM>(&answer));
  // Set before the result is looked at, so the caller learns it from a cancelled prompt as well.
  stop = answer.stop;
  if (chosen != IDOK) return std::nullopt;
  return answer.typed;
}

bool ask_to_leave(HWND owner, const std::string& product, const std::string& site) {
  enum { STAY = 100, LEAVE = 101 };
  // Another site's page asks in its own name, titled by it, and never with the program's words;
  // the page's own text is never shown, as browsers have long stopped showing it.
  const std::wstring title = wide(site.empty() ? product : site);
  const std::wstring heading = wide(site.empty() ? "Leave " + product + "?" : site + " says");
  const std::wstring content =
      wide(site.empty() ? "Changes you made may not be saved."
                        : "Leave this page? Changes you made on it may not be saved.");
  const TASKDIALOG_BUTTON buttons[] = {{LEAVE, L"&Leave"}, {STAY, L"&Stay"}};
  // Only the Leave button gives true; Stay, Escape and a box that could not be shown give false.
  return ask_between(owner, title, TD_WARNING_ICON, heading, content, buttons, STAY) == LEAVE;
}

bool ask_permission(HWND owner, const std::string& product, const std::string& question) {
  enum { DONT_ALLOW = 100, ALLOW = 101 };
  const std::wstring title = wide(product);
  const std::wstring heading = wide(question);
  const TASKDIALOG_BUTTON buttons[] = {{DONT_ALLOW, L"&Don't Allow"}, {ALLOW, L"&Allow"}};
  // Refusing and closing the box both give false, so the caller cannot tell them apart.
  return ask_between(owner, title, nullptr, heading, {}, buttons, DONT_ALLOW) == ALLOW;
}

bool ask_not_responding(HWND owner, const std::string& product) {
  enum { WAIT = 100, RELOAD = 101 };
  const std::wstring title = wide(product);
  const std::wstring heading = wide(std::string(NOT_RESPONDING_TEXT));
  // The buttons hold bare pointers, so the labels need locals that outlive the call. The ampersand
  // makes a label's first letter its access key.
  const std::wstring wait = L"&" + wide(std::string(WAIT_LABEL));
  const std::wstring reload = L"&" + wide(std::string(RELOAD_LABEL));
  const TASKDIALOG_BUTTON buttons[] = {{WAIT, wait.c_str()}, {RELOAD, reload.c_str()}};
  return ask_between(owner, title, TD_WARNING_ICON, heading, {}, buttons, WAIT) == RELOAD;
}

bool show_page_dialog(HWND owner, const std::string& title, const ScriptDialogText& text,
                      bool confirm, bool offer_stop, bool& stop) {
  const std::wstring caption = wide(text.asker.empty() ? title : text.asker);
  // With an asker the heading names it and the message goes below; without one the message is
  // itself the heading.
  const std::wstring heading = wide(text.asker.empty() ? text.message : text.asker + " says");
  const std::wstring content = wide(text.message);
  TASKDIALOGCONFIG dialog{};
  dialog.cbSize = sizeof dialog;
  dialog.hwndParent = owner;
  dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  dialog.dwCommonButtons = confirm ? TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON : TDCBF_OK_BUTTON;
  dialog.nDefaultButton = IDOK;
  dialog.pszWindowTitle = caption.c_str();
  dialog.pszMainIcon = confirm ? nullptr : TD_INFORMATION_ICON;
  dialog.pszMainInstruction = heading.c_str();
  if (!text.asker.empty()) dialog.pszContent = content.c_str();
  if (offer_stop) dialog.pszVerificationText = L"Stop this page's dialogs";
  BOOL checked = FALSE;
  // When the box cannot be shown, a plain notice counts as acknowledged and a confirm as
  // cancelled. Escape gives IDCANCEL, so false, for both.
  const int answer = run_task_dialog(dialog, confirm ? IDCANCEL : IDOK, &checked);
  stop = checked != FALSE;
  return answer == IDOK;
}

std::string show_message_box(HWND owner, const std::string& title, const MessageDialogSpec& spec) {
  UINT type = MB_OK;
  // Any other value keeps the single OK button.
  if (spec.buttons == "OkCancel") type = MB_OKCANCEL;
  if (spec.buttons == "YesNo") type = MB_YESNO;
  if (spec.buttons == "YesNoCancel") type = MB_YESNOCANCEL;
  if (spec.kind == "warning")
    type |= MB_ICONWARNING;
  else if (spec.kind == "error")
    type |= MB_ICONERROR;
  else
    type |= MB_ICONINFORMATION;
  // Text that another site sends is named as that site's, so that it cannot pass for the
  // program's own; its box is titled with the site, not the program.
  std::string text = spec.message;
  std::string caption = title;
  if (!spec.asker.empty()) {
    text = spec.asker + " says\n\n" + spec.message;
    caption = spec.asker;
  }
  const int answer = ::MessageBoxW(owner, wide(text).c_str(), wide(caption).c_str(), type);
  switch (answer) {
    case IDOK:
      return "Ok";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    default:
      // Reached by Cancel and when the box could not be shown. A YesNo box has no Cancel to
      // report, so it falls to "No".
      return spec.buttons == "YesNo" ? "No" : spec.buttons == "Ok" ? "Ok" : "Cancel";
  }
}

void show_about(HWND owner, const AppConfig& config) {
  const PackageInfo& info = config.package;
  const std::wstring title = wide("About " + info.name);
  const std::wstring text =
      wide("Name: " + info.name + "\nVersion: " + info.version + "\n\n" + config.copyright + "\n");
  // A task dialog, as the common controls of the manifest offer it. With only an OK button it
  // would ignore Esc unless it allows cancelling.
  TASKDIALOGCONFIG dialog{};
  dialog.cbSize = sizeof dialog;
  dialog.hwndParent = owner;
  dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  dialog.dwCommonButtons = TDCBF_OK_BUTTON;
  dialog.pszWindowTitle = title.c_str();
  dialog.pszMainIcon = TD_INFORMATION_ICON;
  dialog.pszContent = text.c_str();
  // No answer is asked for, as there is nothing to choose. If the task dialog fails, a plain
  // message box shows the same text.
  if (FAILED(::TaskDialogIndirect(&dialog, nullptr, nullptr, nullptr)))
    ::MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONINFORMATION);
}

void show_engine_failure(HWND owner, const AppConfig& config, const std::string& text) {
  const std::string& name = config.package.name;
  ::MessageBoxW(owner, wide(text).c_str(), wide(name).c_str(), MB_OK | MB_ICONERROR);
}

// The keys go into the system's input, so they reach whatever has the keyboard focus; no window is
// named here.
void send_editing_keystroke(StandardItem kind) {
  WORD letter = 0;
  switch (kind) {
    case StandardItem::undo:
      letter = 'Z';
      break;
    case StandardItem::redo:
      letter = 'Y';
      break;
    case StandardItem::cut:
      letter = 'X';
      break;
    case StandardItem::copy:
      letter = 'C';
      break;
    case StandardItem::paste:
      letter = 'V';
      break;
    case StandardItem::select_all:
      letter = 'A';
      break;
    default:
      // Other items have no keystroke here, and nothing is sent.
      return;
  }
  INPUT inputs[4]{};
  // The first two go down and the last two up. For copy that is Ctrl down, C down, C up, Ctrl up:
  // Ctrl must span the letter, and must be released or it would act on the user's next key.
  const WORD keys[4] = {VK_CONTROL, letter, letter, VK_CONTROL};
  for (int i = 0; i < 4; ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = keys[i];
    inputs[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
  }
  ::SendInput(4, inputs, sizeof(INPUT));
}

}  // namespace orvane::shell::windows
