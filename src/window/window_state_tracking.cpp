#include "window/window_state_tracking.h"

#include "window/window_state_record.h"

namespace orvane {

namespace {

bool yes(const shell::Result<bool>& answer) {
  return answer && *answer;
}

bool normal_report_matches(SettlingRestore& settling, const shell::WindowEvent& event) {
  const RestoreTarget& target = settling.target;
  if (event.kind == shell::WindowEvent::Kind::moved) {
    if (!target.position || event.position != *target.position) return false;
    settling.position_seen = true;
    return true;
  }
  if (!target.size || event.size != *target.size) return false;
  settling.size_seen = true;
  return true;
}

}  // namespace

WindowMode window_mode(const shell::Window& window) {
  if (yes(window.is_minimized())) return WindowMode::minimized;
  if (yes(window.is_fullscreen()) || yes(window.is_page_fullscreen()))
    return WindowMode::fullscreen;
  if (yes(window.is_maximized())) return WindowMode::maximized;
  return WindowMode::normal;
}

SettlingVerdict judge_notification(SettlingRestore& settling, WindowMode live,
                                   const shell::WindowEvent& event) {
  using Kind = shell::WindowEvent::Kind;
  if (event.kind != Kind::moved && event.kind != Kind::resized) return {};
  // Minimised, nothing is recorded anyway, and the restore may still be on its way.
  if (live == WindowMode::minimized) return {true, false};

  const RestoreTarget& target = settling.target;
  if (target.mode != WindowMode::normal) {
    if (live == target.mode) {
      settling.reached = true;
      return {true, false};
    }
    // Before the window gets there, it passes through the place and size it was given, or
    // reports the maximised frame before the state that goes with it.
    if (!settling.reached) return {true, false};
    return {false, true};
  }

  if (live != WindowMode::normal || !normal_report_matches(settling, event)) return {false, true};
  const bool position_done = settling.position_seen || !target.position;
  const bool size_done = settling.size_seen || !target.size;
  return {true, position_done && size_done};
}

void record_notification(WindowRecord& record, WindowMode live, const shell::WindowEvent& event,
                         StateAspects aspects) {
  using Kind = shell::WindowEvent::Kind;
  if (event.kind == Kind::moved) {
    if (!aspects.has(StateAspects::position)) return;
    if (live != WindowMode::normal && live != WindowMode::maximized) return;
    if (event.position.x == record.x && event.position.y == record.y) return;
    // Some desktops move a window more than once on its way into the maximised state (the
    // shadow of decorations that the program draws goes, then the frame settles); only the
    // first of those moves is away from the place to go back to.
    const bool within_maximised = live == WindowMode::maximized && record.maximized;
    if (!within_maximised) {
      record.prev_x = record.x;
      record.prev_y = record.y;
    }
    record.x = event.position.x;
    record.y = event.position.y;
    record.maximized = live == WindowMode::maximized;
  } else if (event.kind == Kind::resized) {
    if (!aspects.has(StateAspects::size) || live != WindowMode::normal) return;
    record.width = event.size.width;
    record.height = event.size.height;
  }
}

}  // namespace orvane
