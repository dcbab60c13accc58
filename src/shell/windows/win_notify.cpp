#include "shell/windows/win_notify.h"

#include <shellapi.h>

#include <algorithm>
#include <string>

#include "platform/windows/text.h"

namespace orvane::shell::windows {

namespace {

constexpr const wchar_t* NOTICES_CLASS = L"com.brevonco.orvane.notices";
constexpr UINT NOTICE_MESSAGE = WM_APP + 0x40;
constexpr UINT ICON_ID = 1;
constexpr UINT FIRST_BUTTON = 1;

// Copied into a fixed field of the shell's structure, cut before the end without splitting a
// character that takes two UTF-16 units.
template <std::size_t N>
void copy_into(wchar_t (&field)[N], const std::string& text) {
  std::wstring wide = platform::utf16_or_empty(text);
  if (wide.size() >= N) {
    wide.resize(N - 2);
    if (!wide.empty() && wide.back() >= 0xD800 && wide.back() <= 0xDBFF) wide.pop_back();
    wide.push_back(L'\x2026');
  }
  wide.copy(field, N - 1);
  field[std::min(wide.size(), N - 1)] = L'\0';
}

NOTIFYICONDATAW icon_data(HWND window) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = ICON_ID;
  return data;
}

}  // namespace

TrayNotices::TrayNotices(Press press) : press_(std::move(press)) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW kind{};
  kind.cbSize = sizeof kind;
  kind.lpfnWndProc = &TrayNotices::procedure;
  kind.hInstance = instance;
  kind.lpszClassName = NOTICES_CLASS;
  ::RegisterClassExW(&kind);
  // A window of its own that is never shown: the notification area talks to it.
  window_ = ::CreateWindowExW(0, NOTICES_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              instance, this);
}

TrayNotices::~TrayNotices() {
  if (icon_added_) {
    NOTIFYICONDATAW data = icon_data(window_);
    ::Shell_NotifyIconW(NIM_DELETE, &data);
  }
  if (window_) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

void TrayNotices::show(const Notification& notice) {
  if (!window_) return;
  shown_ = notice;
  NOTIFYICONDATAW data = icon_data(window_);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
  data.uCallbackMessage = NOTICE_MESSAGE;
  data.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512));
  if (!data.hIcon) data.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  copy_into(data.szTip, notice.title);
  copy_into(data.szInfoTitle, notice.title);
  copy_into(data.szInfo, notice.body);
  data.dwInfoFlags = NIIF_INFO | NIIF_RESPECT_QUIET_TIME;
  if (!icon_added_) {
    icon_added_ = ::Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    if (icon_added_) {
      NOTIFYICONDATAW version = icon_data(window_);
      version.uVersion = NOTIFYICON_VERSION_4;
      ::Shell_NotifyIconW(NIM_SETVERSION, &version);
    }
  } else {
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
  }
}

void TrayNotices::offer_buttons() {
  if (shown_.buttons.empty()) return;
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  for (std::size_t i = 0; i < shown_.buttons.size(); ++i)
    ::AppendMenuW(menu, MF_STRING, FIRST_BUTTON + i,
                  platform::utf16_or_empty(shown_.buttons[i].label).c_str());
  POINT at{};
  ::GetCursorPos(&at);
  // The menu closes when the user clicks elsewhere only if its window is in front.
  ::SetForegroundWindow(window_);
  const UINT chosen = static_cast<UINT>(::TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr));
  ::DestroyMenu(menu);
  if (chosen >= FIRST_BUTTON && chosen - FIRST_BUTTON < shown_.buttons.size())
    press_(shown_.buttons[chosen - FIRST_BUTTON]);
}

LRESULT CALLBACK TrayNotices::procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TrayNotices*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && message == NOTICE_MESSAGE) return self->message(message, wparam, lparam);
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT TrayNotices::message(UINT, WPARAM, LPARAM lparam) {
  switch (LOWORD(lparam)) {
    case NIN_BALLOONUSERCLICK:
      if (!shown_.buttons.empty()) press_(shown_.buttons.front());
      break;
    case WM_CONTEXTMENU:
    case NIN_SELECT:
    case NIN_KEYSELECT:
      offer_buttons();
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace orvane::shell::windows
