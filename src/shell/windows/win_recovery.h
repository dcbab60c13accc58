#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/recovery.h"
#include "shell/stand_in_wait.h"

namespace orvane::shell::windows {

class WinShellApp;

// Takes a window whose page could not be shown back to it by itself (win_recovery.cpp): while
// one of the program's stand-in pages is on screen, the address it stands in for is checked
// again after the waits that StandInWait gives, as on the other system, and at once when the
// network changes, and loaded as soon as its host answers. The web view tells it what it shows.
class StandInRetry {
 public:
  // `go_back` loads an address in the window's view again.
  StandInRetry(WinShellApp& app, std::function<void(const std::string&)> go_back);
  ~StandInRetry();
  StandInRetry(const StandInRetry&) = delete;
  StandInRetry& operator=(const StandInRetry&) = delete;

  // The program's page for `trouble` at `url` is on its way in place of the page that failed;
  // `retry_after`: the wait the service asked for, if it did.
  void stand_in_loading(PageTrouble trouble, const std::string& url,
                        std::optional<std::chrono::seconds> retry_after = std::nullopt);
  // That page's load completed: it is on screen.
  void stand_in_shown();
  // Another document is shown; `waits_for`: the address it stands in for, if it is one of the
  // program's own pages that does (the offline page of the start).
  void page_shown(std::optional<std::string> waits_for);
  // Nothing is tried again until a stand-in is shown anew: the view lets its engine go.
  void stop();
  // The address that the stand-in on screen stands in for, if one is.
  std::optional<std::string> stand_in_shown_for() const;

 private:
  struct NetworkWatch;

  void restart();
  void stop_retrying();
  void kill_timer();
  void arm_timer(std::chrono::seconds delay);
  static void CALLBACK timer_fired(HWND, UINT, UINT_PTR id, DWORD);
  void probe();
  void probed(bool reached);
  void watch_network();
  void stop_watching_network();
  void network_changed();

  WinShellApp& app_;
  std::function<void(const std::string&)> go_back_;
  StandInWait wait_;
  // The address the stand-in on its way stands in for: the engine reports its own for it.
  std::string loading_;
  bool on_screen_ = false;
  UINT_PTR timer_ = 0;
  // The check under way, by its number: an answer to an older one is dropped.
  bool probing_ = false;
  unsigned probe_round_ = 0;
  // The answers of the check and of the network's watch hold this cell, never the object.
  std::shared_ptr<StandInRetry*> alive_;
  NetworkWatch* network_ = nullptr;
};

}  // namespace orvane::shell::windows
