// Reads and moves the program's window from another process, through the Win32 API, for the
// tests under Wine (tests/windows/test_program.py). One command a run; the answer is JSON on
// the standard output, and the exit status is 0 when the command could be carried out.
//
//   orvane_wine_probe window                   the main window: title, sizes, state, menu bar
//   orvane_wine_probe resize W H               asks for an outer size of W x H, then as "window"
//   orvane_wine_probe move X Y                 moves the outer frame to X, Y
//   orvane_wine_probe maximize                 maximises the main window
//   orvane_wine_probe minimize                 minimises the main window
//   orvane_wine_probe restore                  restores the main window from minimised
//   orvane_wine_probe answer-message-box       presses the message box's OK button
//   orvane_wine_probe press-button TEXT        presses the box's button captioned TEXT (&Stay)
//   orvane_wine_probe fill-fields TEXT...      types the texts into the box's fields, in order
//   orvane_wine_probe tick TEXT                clicks the box's check box captioned TEXT
//   orvane_wine_probe close                    asks the main window to close
//   orvane_wine_probe describe-menu            asks the test build to write out its menu bar
//   orvane_wine_probe message-box              the message box on screen: title, text, buttons
//   orvane_wine_probe count                    how many main windows exist
//   orvane_wine_probe resources EXE            what Windows reads from the executable's resources
//   orvane_wine_probe setting-change AREA      tells the main window that settings of AREA changed
//   orvane_wine_probe query-end-session        asks the main window whether the session may end
//   orvane_wine_probe end-session              tells the main window that the session ends now
//   orvane_wine_probe host-bar                 the host bar's controls and which one has the focus
//   orvane_wine_probe test-request NAME [W]    posts the test build's request NAME with wparam W

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

constexpr const wchar_t* WINDOW_CLASS = L"com.brevonco.orvane.window";

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
  return out;
}

std::string window_text(HWND hwnd) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(hwnd, text, 1024);
  return utf8(text);
}

Json describe(HWND hwnd) {
  RECT client{}, outer{};
  ::GetClientRect(hwnd, &client);
  ::GetWindowRect(hwnd, &outer);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ::GetWindowPlacement(hwnd, &placement);
  Json answer;
  answer["title"] = window_text(hwnd);
  answer["client"] = {client.right - client.left, client.bottom - client.top};
  answer["outer"] = {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
  answer["visible"] = ::IsWindowVisible(hwnd) != 0;
  answer["maximized"] = ::IsZoomed(hwnd) != 0;
  answer["has_menu"] = ::GetMenu(hwnd) != nullptr;
  return answer;
}

HWND main_window() {
  return ::FindWindowW(WINDOW_CLASS, nullptr);
}

// The first visible dialog-class window: a message box.
HWND message_box() {
  HWND found = nullptr;
  ::EnumWindows(
      [](HWND hwnd, LPARAM data) -> BOOL {
        wchar_t name[64] = {};
        ::GetClassNameW(hwnd, name, 64);
        if (std::wstring(name) != L"#32770" || !::IsWindowVisible(hwnd)) return TRUE;
        *reinterpret_cast<HWND*>(data) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The box's push buttons, in order: caption, control id, whether it is the default.
std::vector<std::pair<HWND, Json>> buttons_of(HWND box) {
  std::vector<std::pair<HWND, Json>> found;
  ::EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t name[32] = {};
        ::GetClassNameW(child, name, 32);
        const LONG style = ::GetWindowLongW(child, GWL_STYLE);
        const LONG kind = style & BS_TYPEMASK;
        if (std::wstring(name) != L"Button" || !::IsWindowVisible(child) ||
            (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON))
          return TRUE;
        reinterpret_cast<std::vector<std::pair<HWND, Json>>*>(data)->push_back(
            {child,
             {{"text", window_text(child)},
              {"id", ::GetDlgCtrlID(child)},
              {"default", kind == BS_DEFPUSHBUTTON}}});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

int fail(const char* why) {
  std::printf("%s\n", Json{{"error", why}}.dump().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return fail("no command");
  const std::string command = argv[1];
  if (command == "count") {
    int count = 0;
    for (HWND w = ::FindWindowExW(nullptr, nullptr, WINDOW_CLASS, nullptr); w;
         w = ::FindWindowExW(nullptr, w, WINDOW_CLASS, nullptr))
      ++count;
    std::printf("%s\n", Json{{"count", count}}.dump().c_str());
    return 0;
  }
  if (command == "resources" && argc == 3) {
    // As Explorer reads a file's icon and its properties.
    HMODULE module = ::LoadLibraryExA(argv[2], nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return fail("cannot read the executable");
    const bool icon_group = ::FindResourceW(module, MAKEINTRESOURCEW(32512), RT_GROUP_ICON);
    ::FreeLibrary(module);
    Json answer = {{"icon_group", icon_group}};
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(argv[2], &ignored);
    std::vector<char> info(size);
    if (size && ::GetFileVersionInfoA(argv[2], 0, size, info.data())) {
      for (const wchar_t* key : {L"ProductName", L"ProductVersion", L"CompanyName"}) {
        wchar_t* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\000004b0\\") + key;
        if (::VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value),
                             &length) &&
            value)
          answer[utf8(key)] = utf8(value);
      }
    }
    std::printf("%s\n", answer.dump().c_str());
    return 0;
  }
  if (command == "answer-message-box") {
    HWND box = message_box();
    if (!box) return fail("no message box");
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    std::printf("{}\n");
    return 0;
  }
  if (command == "press-button" && argc == 3) {
    HWND box = message_box();
    if (!box) return fail("no message box");
    for (const auto& [button, about] : buttons_of(box))
      if (about["text"] == argv[2]) {
        // As a click: the box hears BN_CLICKED from its button.
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(about["id"].get<int>(), BN_CLICKED),
                       reinterpret_cast<LPARAM>(button));
        std::printf("{}\n");
        return 0;
      }
    return fail("no such button");
  }
  if (command == "top-windows") {
    // Every top-level window of the desktop, the system's own (the notification area's) too.
    Json all = Json::array();
    ::EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
          wchar_t name[128] = {};
          ::GetClassNameW(hwnd, name, 128);
          // What the window itself says it shows: a tooltip's (a balloon's) text, which its
          // title does not hold.
          wchar_t text[1024] = {};
          DWORD_PTR copied = 0;
          ::SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text),
                                SMTO_ABORTIFHUNG, 2000, &copied);
          reinterpret_cast<Json*>(data)->push_back({{"class", utf8(name)},
                                                    {"title", window_text(hwnd)},
                                                    {"text", utf8(text)},
                                                    {"visible", ::IsWindowVisible(hwnd) != 0}});
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    std::printf("%s\n", all.dump().c_str());
    return 0;
  }
  if (command == "tick" && argc == 3) {
    HWND box = message_box();
    if (!box) return fail("no message box");
    struct Wanted {
      std::string text;
      HWND found = nullptr;
    } wanted{argv[2]};
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
          auto* wanted = reinterpret_cast<Wanted*>(data);
          const LONG kind = ::GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
          if ((kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX) &&
              window_text(child) == wanted->text)
            wanted->found = child;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&wanted));
    if (!wanted.found) return fail("no such check box");
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(wanted.found, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    std::printf("{}\n");
    return 0;
  }
  if (command == "fill-fields") {
    HWND box = message_box();
    if (!box) return fail("no message box");
    std::vector<HWND> fields;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
          wchar_t name[32] = {};
          ::GetClassNameW(child, name, 32);
          if (std::wstring(name) == L"Edit")
            reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&fields));
    if (fields.size() < static_cast<std::size_t>(argc - 2)) return fail("too few fields");
    for (int i = 2; i < argc; ++i) {
      const std::wstring text = wide(argv[i]);
      ::SendMessageTimeoutW(fields[i - 2], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                            SMTO_ABORTIFHUNG, 5000, nullptr);
    }
    std::printf("{}\n");
    return 0;
  }
  if (command == "message-box") {
    HWND box = message_box();
    if (!box) return fail("no message box");
    wchar_t text[4096] = {};
    // A message box's text is its static control 0xFFFF. Asked with a time limit: a program
    // that does not answer must not hold the probe.
    DWORD_PTR copied = 0;
    if (HWND control = ::GetDlgItem(box, 0xFFFF)) {
      ::SendMessageTimeoutW(control, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text),
                            SMTO_ABORTIFHUNG, 5000, &copied);
    } else {
      // A task dialog has no such control: its texts are its static controls, in order.
      std::vector<HWND> statics;
      ::EnumChildWindows(
          box,
          [](HWND child, LPARAM data) -> BOOL {
            wchar_t name[32] = {};
            ::GetClassNameW(child, name, 32);
            if (std::wstring(name) == L"Static")
              reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&statics));
      std::wstring all;
      for (HWND control : statics) {
        wchar_t part[4096] = {};
        ::SendMessageTimeoutW(control, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(part),
                              SMTO_ABORTIFHUNG, 5000, &copied);
        if (!all.empty() && part[0]) all += L"\n";
        all += part;
      }
      all.copy(text, 4095);
    }
    std::printf("%s\n", Json{{"title", window_text(box)},
                             {"text", utf8(text)},
                             {"owned_by_main", ::GetWindow(box, GW_OWNER) == main_window()},
                             {"buttons",
                              [&] {
                                Json all = Json::array();
                                for (const auto& button : buttons_of(box))
                                  all.push_back(button.second);
                                return all;
                              }()}}
                            .dump()
                            .c_str());
    return 0;
  }
  HWND hwnd = main_window();
  if (!hwnd) return fail("no main window");
  if (command == "window") {
    std::printf("%s\n", describe(hwnd).dump().c_str());
    return 0;
  }
  if (command == "resize" && argc == 4) {
    ::SetWindowPos(hwnd, nullptr, 0, 0, std::atoi(argv[2]), std::atoi(argv[3]),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    std::printf("%s\n", describe(hwnd).dump().c_str());
    return 0;
  }
  if (command == "move" && argc == 4) {
    ::SetWindowPos(hwnd, nullptr, std::atoi(argv[2]), std::atoi(argv[3]), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    std::printf("%s\n", describe(hwnd).dump().c_str());
    return 0;
  }
  if (command == "maximize") {
    ::ShowWindow(hwnd, SW_MAXIMIZE);
    std::printf("%s\n", describe(hwnd).dump().c_str());
    return 0;
  }
  if (command == "minimize" || command == "restore") {
    ::ShowWindow(hwnd, command == "minimize" ? SW_MINIMIZE : SW_RESTORE);
    std::printf("%s\n", describe(hwnd).dump().c_str());
    return 0;
  }
  if (command == "describe-menu") {
    ::PostMessageW(hwnd, ::RegisterWindowMessageW(L"com.brevonco.orvane.test.describe-menu"), 0, 0);
    std::printf("{}\n");
    return 0;
  }
  if (command == "setting-change" && argc == 3) {
    const std::wstring area(argv[2], argv[2] + std::strlen(argv[2]));
    DWORD_PTR answer = 0;
    ::SendMessageTimeoutW(hwnd, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(area.c_str()),
                          SMTO_ABORTIFHUNG, 10000, &answer);
    std::printf("{}\n");
    return 0;
  }
  if (command == "query-end-session" || command == "end-session") {
    const bool query = command == "query-end-session";
    DWORD_PTR answer = 0;
    if (!::SendMessageTimeoutW(hwnd, query ? WM_QUERYENDSESSION : WM_ENDSESSION, query ? 0 : TRUE,
                               ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000, &answer))
      return fail("no answer");
    std::printf("%s\n", (query ? Json{{"may_end", answer != 0}} : Json::object()).dump().c_str());
    return 0;
  }
  if (command == "host-bar") {
    Json controls = Json::array();
    for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      wchar_t name[64] = {};
      ::GetClassNameW(child, name, 64);
      RECT rect{};
      ::GetWindowRect(child, &rect);
      controls.push_back({{"class", utf8(name)},
                          {"text", window_text(child)},
                          {"height", rect.bottom - rect.top},
                          {"visible", ::IsWindowVisible(child) != 0}});
    }
    GUITHREADINFO thread{};
    thread.cbSize = sizeof thread;
    Json focus;
    if (::GetGUIThreadInfo(::GetWindowThreadProcessId(hwnd, nullptr), &thread) && thread.hwndFocus)
      focus = thread.hwndFocus == hwnd ? Json("window") : Json(window_text(thread.hwndFocus));
    std::printf("%s\n", Json{{"controls", controls}, {"focus", focus}}.dump().c_str());
    return 0;
  }
  if (command == "test-request" && (argc == 3 || argc == 4)) {
    const std::string name = std::string("com.brevonco.orvane.test.") + argv[2];
    const std::wstring wide(name.begin(), name.end());
    ::PostMessageW(hwnd, ::RegisterWindowMessageW(wide.c_str()),
                   argc == 4 ? static_cast<WPARAM>(std::atoi(argv[3])) : 0, 0);
    std::printf("{}\n");
    return 0;
  }
  if (command == "close") {
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    std::printf("{}\n");
    return 0;
  }
  return fail("unknown command");
}
