#pragma once

#include <windows.h>

#include <functional>

#include "shell/app.h"

namespace orvane::shell::windows {

// The program's notices (a download finished or failed) as a balloon of its icon in the
// notification area: a toast needs the AppUserModelID that only an installed shortcut
// registers. A click on the balloon takes the notice's first button (Open); the icon's menu
// offers every button (Open, Show in Folder). One icon; a new notice replaces the one shown.
class TrayNotices {
 public:
  using Press = std::function<void(const Notification::Button&)>;
  explicit TrayNotices(Press press);
  ~TrayNotices();
  TrayNotices(const TrayNotices&) = delete;
  TrayNotices& operator=(const TrayNotices&) = delete;

  void show(const Notification& notice);

 private:
  static LRESULT CALLBACK procedure(HWND, UINT, WPARAM, LPARAM);
  LRESULT message(UINT message, WPARAM, LPARAM);
  void offer_buttons();

  Press press_;
  HWND window_ = nullptr;
  bool icon_added_ = false;
  Notification shown_;
};

}  // namespace orvane::shell::windows
