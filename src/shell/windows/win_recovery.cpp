// A window whose page could not be shown is all the user has to click: the stand-in page that the
// window shows instead goes back to the address by itself once the service answers again, as on
// the other system and by the same rules. The engine has no way of its own to do it: its pages
// are not tried again, and the stand-in is the program's text, which asks nothing.

#include "shell/windows/win_recovery.h"

// The sockets' definitions first: the IP helper's interface table needs them.
#include <winsock2.h>
#include <ws2ipdef.h>

#include <iphlpapi.h>
#include <netioapi.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <utility>

#include "shell/url.h"
#include "shell/windows/win_app.h"

namespace orvane::shell::windows {

namespace {

constexpr std::uint16_t HTTPS_PORT = 443;

// The timers under way, by the id Windows gave them: a thread timer's procedure is told only the
// id. Touched on the main thread only.
std::map<UINT_PTR, StandInRetry*>& timers() {
  static std::map<UINT_PTR, StandInRetry*> running;
  return running;
}

}  // namespace

// What the system's notification is given: it calls back on a thread of its own, which hands the
// news to the main thread and touches nothing else.
struct StandInRetry::NetworkWatch {
  WinShellApp* app;
  std::shared_ptr<StandInRetry*> alive;
  HANDLE handle = nullptr;

  static void NETIOAPI_API_ changed(PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) {
    auto* watch = static_cast<NetworkWatch*>(context);
    watch->app->post([alive = watch->alive] {
      if (*alive) (*alive)->network_changed();
    });
  }
};

StandInRetry::StandInRetry(WinShellApp& app, std::function<void(const std::string&)> go_back)
    : app_(app), go_back_(std::move(go_back)), alive_(std::make_shared<StandInRetry*>(this)) {}

StandInRetry::~StandInRetry() {
  stop();
  *alive_ = nullptr;
}

void StandInRetry::stand_in_loading(PageTrouble trouble, const std::string& url,
                                    std::optional<std::chrono::seconds> retry_after) {
  // Shown again for the same address after a try that failed, the count of tries goes on: the
  // engine replaces the page with its failure, so the stand-in comes back each time. Only a
  // service's answer carries a wait of its own; a failure of the network has none.
  wait_.stand_in_loading({trouble, url}, retry_after);
  loading_ = url;
  on_screen_ = false;
  stop_retrying();
}

void StandInRetry::stand_in_shown() {
  if (!wait_.stand_in_committed(loading_)) return;
  on_screen_ = true;
  restart();
}

void StandInRetry::page_shown(std::optional<std::string> waits_for) {
  wait_.page_shown(std::move(waits_for));
  on_screen_ = false;
  restart();
}

void StandInRetry::stop() {
  wait_.clear();
  on_screen_ = false;
  stop_retrying();
  stop_watching_network();
}

std::optional<std::string> StandInRetry::stand_in_shown_for() const {
  if (on_screen_) return loading_;
  return std::nullopt;
}

void StandInRetry::restart() {
  stop_retrying();
  if (!wait_.target()) {
    stop_watching_network();
    return;
  }
  watch_network();
  if (auto delay = wait_.next_wait()) arm_timer(*delay);
}

void StandInRetry::kill_timer() {
  if (!timer_) return;
  ::KillTimer(nullptr, timer_);
  timers().erase(timer_);
  timer_ = 0;
}

void StandInRetry::stop_retrying() {
  kill_timer();
  // The check under way goes on, but its answer is no longer wanted.
  probing_ = false;
  ++probe_round_;
}

void StandInRetry::arm_timer(std::chrono::seconds delay) {
  kill_timer();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(delay);
  timer_ = ::SetTimer(nullptr, 0, static_cast<UINT>(ms.count()), &timer_fired);
  if (timer_) timers()[timer_] = this;
}

void CALLBACK StandInRetry::timer_fired(HWND, UINT, UINT_PTR id, DWORD) {
  // Once: the next wait is another.
  ::KillTimer(nullptr, id);
  auto it = timers().find(id);
  if (it == timers().end()) return;
  StandInRetry* self = it->second;
  timers().erase(it);
  self->timer_ = 0;
  self->probe();
}

// The same check as the one at the start, for the host of the address the stand-in waits for:
// whether loading it again has a chance.
void StandInRetry::probe() {
  if (probing_) return;
  const auto target = wait_.target();
  if (!target) return;
  const auto url = parse_url(target->address);
  if (!url || !url->has_host) return;
  probing_ = true;
  const unsigned round = ++probe_round_;
  app_.check_reachable(url->host, url->port.value_or(HTTPS_PORT), REACHABILITY_TIMEOUT,
                       [alive = alive_, round](App&, bool reached) {
                         StandInRetry* self = *alive;
                         if (self && self->probing_ && self->probe_round_ == round)
                           self->probed(reached);
                       });
}

void StandInRetry::probed(bool reached) {
  probing_ = false;
  // Should that load fail too, the stand-in comes back and the next attempt waits longer.
  const auto address = wait_.tried(reached);
  if (auto delay = wait_.next_wait()) arm_timer(*delay);
  // Last: the load may tell this object of a page before it returns.
  if (address) go_back_(*address);
}

// Only a page that waits for the network cares when it changes. The callback tells of every
// interface that comes, goes or changes its addresses; whatever it was, the check says whether
// the service can now be reached.
void StandInRetry::watch_network() {
  if (network_) return;
  auto* watch = new NetworkWatch{&app_, alive_};
  if (::NotifyIpInterfaceChange(AF_UNSPEC, &NetworkWatch::changed, watch, FALSE, &watch->handle) !=
      NO_ERROR) {
    delete watch;
    return;
  }
  network_ = watch;
}

void StandInRetry::stop_watching_network() {
  if (!network_) return;
  // Returns once a callback under way has returned, so the watch can go.
  ::CancelMibChangeNotify2(network_->handle);
  delete std::exchange(network_, nullptr);
}

void StandInRetry::network_changed() {
  if (!wait_.network_changed()) return;
  if (timer_) {
    ::KillTimer(nullptr, timer_);
    timers().erase(timer_);
    timer_ = 0;
  }
  probe();
}

}  // namespace orvane::shell::windows
