/*
 * Turns a window record into calls on a live window, and a live window back into a record. A
 * restore first plans its steps from the record, then runs them in order, and finally notes the
 * state the desktop may still be moving towards. Later move and resize notifications are judged
 * against that note, so that the echoes of a restore are not recorded as the user's changes. The
 * record table and the guard are shared between restoring and tracking, both of which assert the
 * main thread.
 */
#include "window/window_state_restore.h"

#include <cstdint>

#include "shell/main_thread.h"

namespace orvane {

namespace {

using shell::Result;

struct StepRunner {
  shell::Window& window;

  Result<void> operator()(const restore_step::SetDecorated& step) const {
    return window.set_decorated(step.decorated);
  }
  // Tests the recorded rectangle against the monitors present now, but moves the window to the
  // target, which differs for a maximized record. Off every monitor, or where windows cannot be
  // positioned, the step succeeds without moving anything, so the later steps still run.
  Result<void> operator()(const restore_step::Place& step) const {
    auto monitors = window.available_monitors();
    if (!monitors) return monitors.error();
    if (!rectangle_on_monitors(step.origin, step.size, *monitors) || !window.can_position())
      return {};
    return window.set_outer_position(step.target);
  }
  Result<void> operator()(const restore_step::SetInnerSize& step) const {
    return window.set_inner_size(step.size);
  }
  Result<void> operator()(const restore_step::Maximize&) const { return window.maximize(); }
  Result<void> operator()(const restore_step::SetFullscreen& step) const {
    return window.set_fullscreen(step.fullscreen);
  }
  Result<void> operator()(const restore_step::ShowAndFocus&) const {
    return window.show_and_focus();
  }
};

// The right and bottom edges are exclusive: on a monitor at 0 that is 1920 wide, x = 1919 is
// inside and x = 1920 belongs to a neighbour.
bool point_on_monitor(std::int64_t x, std::int64_t y, const shell::Monitor& monitor) {
  const std::int64_t left = monitor.position.x;
  const std::int64_t top = monitor.position.y;
  return left <= x && x < left + monitor.size.width && top <= y && y < top + monitor.size.height;
}

}  // namespace

// The order matters: placement and size come before maximizing and full screen, after which the
// desktop decides both, and showing comes last so that a window created hidden appears in its
// final state. There is no step to undo maximizing or to hide a window; a false value there just
// adds nothing.
std::vector<RestoreStep> plan_restore(const WindowRecord& record, StateAspects aspects) {
  std::vector<RestoreStep> plan;
  if (aspects.has(StateAspects::decorations))
    plan.push_back(restore_step::SetDecorated{record.decorated});
  if (aspects.has(StateAspects::position)) {
    const shell::PhysicalPosition origin{record.x, record.y};
    // A maximized record is placed where the window was before its latest recorded move. With x, y
    // = -8, -8 and prev_x, prev_y = 200, 150, the origin tested is (-8, -8) and the target is
    // (200, 150).
    const shell::PhysicalPosition target =
        record.maximized ? shell::PhysicalPosition{record.prev_x, record.prev_y} : origin;
    plan.push_back(restore_step::Place{origin, {record.width, record.height}, target});
  }
  if (aspects.has(StateAspects::size))
    plan.push_back(restore_step::SetInnerSize{{record.width, record.height}});
  if (aspects.has(StateAspects::maximized) && record.maximized)
    plan.push_back(restore_step::Maximize{});
  if (aspects.has(StateAspects::fullscreen))
    plan.push_back(restore_step::SetFullscreen{record.fullscreen});
  if (aspects.has(StateAspects::visible) && record.visible)
    plan.push_back(restore_step::ShowAndFocus{});
  return plan;
}

// Reduces a plan to the state it should end in. Full screen wins over maximized, and either one
// clears the position and size: placing at (200, 150), sizing to 800x600 and then maximizing
// leaves only the maximized mode.
RestoreTarget restore_target(const std::vector<RestoreStep>& plan) {
  RestoreTarget target;
  bool maximized = false;
  bool fullscreen = false;
  for (const auto& step : plan) {
    if (const auto* place = std::get_if<restore_step::Place>(&step))
      target.position = place->target;
    if (const auto* size = std::get_if<restore_step::SetInnerSize>(&step)) target.size = size->size;
    if (std::holds_alternative<restore_step::Maximize>(step)) maximized = true;
    if (const auto* f = std::get_if<restore_step::SetFullscreen>(&step)) fullscreen = f->fullscreen;
  }
  if (fullscreen)
    target.mode = WindowMode::fullscreen;
  else if (maximized)
    target.mode = WindowMode::maximized;
  if (target.mode != WindowMode::normal) {
    // The desktop chooses where a maximised or full-screen window stands and how large it is.
    target.position.reset();
    target.size.reset();
  }
  return target;
}

// True when at least one corner lies on a monitor. With a single 1920x1080 monitor at (0, 0), an
// 800x600 window at (1900, 100) passes by its top left corner, while one at (-900, 100) ends at x
// = -100 and fails.
bool rectangle_on_monitors(shell::PhysicalPosition origin, shell::PhysicalSize size,
                           const std::vector<shell::Monitor>& monitors) {
  // Widened to 64 bits because a 32-bit position plus a size from the file can exceed the 32-bit
  // range.
  const std::int64_t left = origin.x;
  const std::int64_t top = origin.y;
  const std::int64_t right = left + size.width;
  const std::int64_t bottom = top + size.height;
  for (const auto& monitor : monitors) {
    if (point_on_monitor(left, top, monitor) || point_on_monitor(right, top, monitor) ||
        point_on_monitor(left, bottom, monitor) || point_on_monitor(right, bottom, monitor))
      return true;
  }
  return false;
}

Result<void> apply_restore_plan(shell::Window& window, const std::vector<RestoreStep>& plan) {
  Result<void> outcome;
  for (const auto& step : plan) {
    // After a failure the remaining steps are skipped except showing, since a window created
    // hidden would otherwise stay invisible.
    if (!outcome && !std::holds_alternative<restore_step::ShowAndFocus>(step)) continue;
    auto done = std::visit(StepRunner{window}, step);
    // Keeps the first failure; a later one from showing does not replace it.
    if (!done && outcome) outcome = done;
  }
  return outcome;
}

// Reads a whole new record, or answers the first query that fails. The previous position stays at
// 0, 0, as the window cannot report it.
Result<WindowRecord> read_window_record(const shell::Window& window) {
  auto size = window.inner_size();
  if (!size) return size.error();
  // Where windows cannot be positioned, the position stays 0, 0 and is not an error.
  shell::Result<shell::PhysicalPosition> position = shell::PhysicalPosition{};
  if (window.can_position()) position = window.outer_position();
  if (!position) return position.error();
  auto maximized = window.is_maximized();
  if (!maximized) return maximized.error();
  auto visible = window.is_visible();
  if (!visible) return visible.error();
  auto decorated = window.is_decorated();
  if (!decorated) return decorated.error();
  auto fullscreen = window.is_fullscreen();
  if (!fullscreen) return fullscreen.error();

  WindowRecord record;
  record.width = size->width;
  record.height = size->height;
  record.x = position->x;
  record.y = position->y;
  record.maximized = *maximized;
  record.visible = *visible;
  record.decorated = *decorated;
  record.fullscreen = *fullscreen;
  return record;
}

Result<void> update_record_from_window(WindowRecord& record, const shell::Window& window,
                                       StateAspects aspects) {
  // Works on a copy, so a query that fails halfway leaves the caller's record as it was.
  WindowRecord updated = record;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool page_fullscreen = false;
  // has() answers true if any of the bits is set. The mode is queried even when only size or
  // position is wanted, because it decides whether those may be taken.
  if (aspects.has(StateAspects::size | StateAspects::position | StateAspects::maximized)) {
    auto answer = window.is_maximized();
    if (!answer) return answer.error();
    maximized = *answer;
  }
  if (aspects.has(StateAspects::size | StateAspects::position)) {
    auto answer = window.is_minimized();
    if (!answer) return answer.error();
    minimized = *answer;
    auto page = window.is_page_fullscreen();
    if (!page) return page.error();
    page_fullscreen = *page;
  }
  if (aspects.has(StateAspects::size | StateAspects::position | StateAspects::fullscreen)) {
    auto answer = window.is_fullscreen();
    if (!answer) return answer.error();
    fullscreen = *answer;
  }
  if (aspects.has(StateAspects::maximized)) updated.maximized = maximized;
  if (aspects.has(StateAspects::fullscreen)) updated.fullscreen = fullscreen;
  if (aspects.has(StateAspects::decorations)) {
    auto answer = window.is_decorated();
    if (!answer) return answer.error();
    updated.decorated = *answer;
  }
  if (aspects.has(StateAspects::visible)) {
    auto answer = window.is_visible();
    if (!answer) return answer.error();
    updated.visible = *answer;
  }
  // Size and position are taken only from a normal window. An 800x600 record of a window now
  // maximized to 1920x1040 keeps 800x600, so the window has a size to return to.
  const bool normal = !maximized && !minimized && !fullscreen && !page_fullscreen;
  if (aspects.has(StateAspects::size) && normal) {
    auto size = window.inner_size();
    if (!size) return size.error();
    // An empty size is not recorded; the last usable one stays.
    if (size->width > 0 && size->height > 0) {
      updated.width = size->width;
      updated.height = size->height;
    }
  }
  if (aspects.has(StateAspects::position) && normal && window.can_position()) {
    auto position = window.outer_position();
    if (!position) return position.error();
    updated.x = position->x;
    updated.y = position->y;
  }
  record = updated;
  return {};
}

// Restores from the record if it holds anything; otherwise records the window as it stands and, if
// visibility is among the aspects, shows it.
Result<void> restore_window(WindowRecordTable& table, RestoreGuard& guard, shell::Window& window,
                            StateAspects aspects) {
  shell::assert_main_thread();
  // While this is raised, track_window_event ignores moves, resizes and close requests delivered
  // from inside the calls below. The destructor of Lower clears it on every way out.
  guard.restoring = true;
  struct Lower {
    RestoreGuard& guard;
    ~Lower() { guard.restoring = false; }
  } lower{guard};
  const std::string& label = window.label();
  Result<void> outcome;

  // Expectations left by an earlier restore must not judge the notifications of this one.
  table.settling.erase(label);
  auto found = table.records.find(label);
  if (found != table.records.end() && !found->second.is_default()) {
    const auto plan = plan_restore(found->second, aspects);
    outcome = apply_restore_plan(window, plan);
    if (outcome) {
      SettlingRestore settling{restore_target(plan)};
      // No move was made on such a desktop, so no position is to be waited for.
      if (!window.can_position()) settling.target.position.reset();
      // A target equal to the default expects nothing, so there is nothing to settle.
      if (settling.target != RestoreTarget{}) table.settling.insert_or_assign(label, settling);
    }
  } else {
    auto live = read_window_record(window);
    if (live)
      table.records.insert_or_assign(label, *live);
    else
      outcome = live.error();
    if (aspects.has(StateAspects::visible)) {
      auto shown = window.show_and_focus();
      // The window was read before it was shown; the record describes it as the user sees it.
      if (shown && live) table.records[label].visible = true;
      if (!shown && outcome) outcome = shown.error();
    }
  }
  // Leaves the label with an entry even if reading the window failed. An existing record is
  // untouched, and a default one counts as nothing remembered at the next restore.
  table.records.try_emplace(label);
  return outcome;
}

void track_window_event(WindowRecordTable& table, RestoreGuard& guard, shell::Window& window,
                        const shell::WindowEvent& event, StateAspects aspects) {
  shell::assert_main_thread();
  using Kind = shell::WindowEvent::Kind;
  switch (event.kind) {
    case Kind::moved:
    case Kind::resized: {
      if (event.kind == Kind::moved && !aspects.has(StateAspects::position)) return;
      if (event.kind == Kind::resized && !aspects.has(StateAspects::size)) return;
      if (guard.restoring) return;
      const WindowMode live = window_mode(window);
      // The two verdicts are independent: one notification can end the settling and still belong
      // to the restore, in which case it is not recorded.
      if (auto settling = table.settling.find(window.label()); settling != table.settling.end()) {
        const SettlingVerdict verdict = judge_notification(settling->second, live, event);
        if (verdict.settled) table.settling.erase(settling);
        if (verdict.restores) return;
      }
      auto found = table.records.find(window.label());
      // Moves and resizes only change a record that exists, whereas a close request creates a
      // missing one.
      if (found == table.records.end()) return;
      record_notification(found->second, live, event, aspects);
      return;
    }
    case Kind::close_requested: {
      // Delivered from inside a restore, which is changing the record itself.
      if (guard.restoring) return;
      (void)update_record_from_window(table.records[window.label()], window, aspects);
      return;
    }
    // The record stays in the table, so the next save still writes what was last recorded.
    case Kind::destroyed:
      return;
  }
}

}  // namespace orvane
