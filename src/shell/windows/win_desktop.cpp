/*
 * Reads the user's light or dark setting for apps and puts it on a window's title bar, makes the
 * message font for a given DPI, and lets a plain control act on Tab. The Tab part keeps a small
 * heap record per control, which its subclass procedure frees when the control is destroyed. The
 * rest keeps no state, so each call sees the settings as they are then.
 */
#include "shell/windows/win_desktop.h"

#include <commctrl.h>
#include <dwmapi.h>

#include <cwchar>

namespace orvane::shell::windows {

namespace {

// The attribute's number since Windows 10 20H1, and the one the builds before it used.
constexpr DWORD IMMERSIVE_DARK_MODE = 20;
constexpr DWORD IMMERSIVE_DARK_MODE_BEFORE_20H1 = 19;
constexpr UINT_PTR TAB_SUBCLASS = 0x4f52;

struct TabTarget {
  void (*moved)(HWND, void*);
  void* data;
};

LRESULT CALLBACK tab_procedure(HWND control, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                               DWORD_PTR reference) {
  auto* target = reinterpret_cast<TabTarget*>(reference);
  switch (message) {
    case WM_GETDLGCODE:
      // For this message wparam is the key being asked about, so the control's own answer stands
      // for other keys.
      if (wparam == VK_TAB)
        return DLGC_WANTTAB | ::DefSubclassProc(control, message, wparam, lparam);
      break;
    case WM_KEYDOWN:
      if (wparam == VK_TAB) {
        target->moved(control, target->data);
        return 0;
      }
      break;
    case WM_CHAR:
      // The Tab's character would only beep.
      if (wparam == L'\t') return 0;
      break;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(control, tab_procedure, TAB_SUBCLASS);
      // WM_NCDESTROY is a window's last message, so no later one can reach the freed record.
      delete target;
      break;
    default:
      break;
  }
  return ::DefSubclassProc(control, message, wparam, lparam);
}

}  // namespace

bool apps_use_dark_mode() {
  DWORD light = 1;
  DWORD size = sizeof light;
  // No value means the light mode, as on a Windows that has no dark one.
  if (::RegGetValueW(
          HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
          L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
    return false;
  return light == 0;
}

bool follow_apps_mode(HWND window) {
  const BOOL dark = apps_use_dark_mode() ? TRUE : FALSE;
  // The older number is tried only when the newer one is refused.
  if (FAILED(::DwmSetWindowAttribute(window, IMMERSIVE_DARK_MODE, &dark, sizeof dark)))
    (void)::DwmSetWindowAttribute(window, IMMERSIVE_DARK_MODE_BEFORE_20H1, &dark, sizeof dark);
  return dark != FALSE;
}

bool is_colour_change(LPARAM lparam) {
  // Some setting changes come with a null lparam; they count as no colour change.
  const auto* area = reinterpret_cast<const wchar_t*>(lparam);
  return area && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

HFONT message_font(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
    return nullptr;
  return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

void on_tab(HWND control, void (*moved)(HWND, void*), void* data) {
  // Once the subclass is set it owns the record; `data` stays the caller's.
  auto* target = new TabTarget{moved, data};
  if (!::SetWindowSubclass(control, tab_procedure, TAB_SUBCLASS,
                           reinterpret_cast<DWORD_PTR>(target)))
    delete target;
}

}  // namespace orvane::shell::windows
