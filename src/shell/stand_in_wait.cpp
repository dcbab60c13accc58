#include "shell/stand_in_wait.h"

#include <utility>

#include "shell/bad_days.h"

namespace orvane::shell {

void StandInWait::stand_in_loading(const PageFailure& failure,
                                   std::optional<std::chrono::seconds> retry_after) {
  // Must be compared before stand_in_ is replaced: after two tries the same address and trouble
  // keep attempt_ at 2, anything else restarts at 0.
  const bool again =
      stand_in_ && stand_in_->trouble == failure.trouble && stand_in_->url == failure.url;
  if (!again) attempt_ = 0;
  stand_in_ = StandIn{failure.trouble, failure.url, false, retry_after};
  waits_for_.reset();
}

bool StandInWait::shows(const PageFailure& failure,
                        std::optional<std::chrono::seconds> retry_after) {
  if (!stand_in_ || !stand_in_->shown || stand_in_->trouble != failure.trouble ||
      stand_in_->url != failure.url)
    return false;
  stand_in_->retry_after = retry_after;
  return true;
}

bool StandInWait::stand_in_committed(const std::string& url) {
  if (!stand_in_ || stand_in_->shown || stand_in_->url != url) return false;
  stand_in_->shown = true;
  return true;
}

void StandInWait::page_shown(std::optional<std::string> waits_for) {
  stand_in_.reset();
  waits_for_ = std::move(waits_for);
  attempt_ = 0;
}

void StandInWait::clear() {
  page_shown(std::nullopt);
}

std::optional<StandInWait::Target> StandInWait::target() const {
  if (stand_in_ && stand_in_->shown) return Target{stand_in_->url, stand_in_->trouble};
  // This address comes without a failure, so it follows the retry rule for unreachable.
  if (waits_for_) return Target{*waits_for_, PageTrouble::unreachable};
  return std::nullopt;
}

std::optional<std::chrono::seconds> StandInWait::next_wait() const {
  const auto target = this->target();
  if (!target || !retry_rule(target->trouble).on_timer) return std::nullopt;
  return stand_in_retry_delay(stand_in_ ? stand_in_->retry_after : std::nullopt, attempt_);
}

bool StandInWait::network_changed() {
  const auto target = this->target();
  if (!target || !retry_rule(target->trouble).on_network_change) return false;
  attempt_ = 0;
  return true;
}

std::optional<std::string> StandInWait::tried(bool reached) {
  const auto target = this->target();
  if (!target) return std::nullopt;
  // The target stays set, so a failed check can be repeated.
  ++attempt_;
  if (!reached) return std::nullopt;
  return target->address;
}

}  // namespace orvane::shell
