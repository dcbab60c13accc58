#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "shell/recovery.h"

namespace orvane::shell {

// Where the wait of a window's stand-in page to go back to its address stands, and what comes
// next. Each backend keeps one for a web view, tells it what the view shows, and does what it
// answers: a timer for next_wait(), the reachability check of the target's host when the timer
// fires or the network changes, and the target loaded when the check gets through.
class StandInWait {
 public:
  struct Target {
    std::string address;
    PageTrouble trouble;
  };

  // The program's page for `failure` is on its way; `retry_after`: the wait the service asked
  // for, if it did. The same page again, after a try of its address failed, keeps the count of
  // tries, so that the next try waits longer.
  void stand_in_loading(const PageFailure& failure,
                        std::optional<std::chrono::seconds> retry_after = std::nullopt);
  // Whether that page for `failure` is on screen already: a failed try of its address then
  // leaves it as it is, waiting for `retry_after` now.
  bool shows(const PageFailure& failure, std::optional<std::chrono::seconds> retry_after);
  // Whether a document committed at `url` is the stand-in on its way; if so, it is shown now.
  bool stand_in_committed(const std::string& url);
  // Another document is shown; `waits_for`: the address it stands in for, when it is one of
  // the program's own pages that does (the offline page of the start).
  void page_shown(std::optional<std::string> waits_for);
  // Nothing is waited for any more.
  void clear();

  // The address the page on screen waits to go back to, and why it could not be shown.
  std::optional<Target> target() const;
  // How long until the next try by the clock; nothing when there is none.
  std::optional<std::chrono::seconds> next_wait() const;
  // The network changed: whether to try at once, which starts the count of tries over.
  bool network_changed();
  // The check of a try answered: the address to load, when it got through. Either way the try
  // counts, and the next one waits longer.
  std::optional<std::string> tried(bool reached);

 private:
  struct StandIn {
    PageTrouble trouble;
    std::string url;  // the address it stands in for, which the web view may report
    bool shown = false;
    std::optional<std::chrono::seconds> retry_after;
  };
  std::optional<StandIn> stand_in_;
  std::optional<std::string> waits_for_;
  unsigned attempt_ = 0;
};

}  // namespace orvane::shell
