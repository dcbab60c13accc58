#pragma once

#include <thread>
#include <variant>
#include <vector>

#include "common/result.h"
#include "shell/window.h"
#include "window/window_state_record.h"
#include "window/window_state_tracking.h"

namespace orvane {

// The steps that bring a window to a remembered state, as values.
namespace restore_step {
struct SetDecorated {
  bool decorated = true;
  bool operator==(const SetDecorated&) const = default;
};
// Moves the outer frame to `target`, but only if a corner of the remembered rectangle
// (`origin`, `size`) lies on a connected monitor; otherwise the system places the window.
struct Place {
  shell::PhysicalPosition origin;
  shell::PhysicalSize size;
  shell::PhysicalPosition target;
  bool operator==(const Place&) const = default;
};
struct SetInnerSize {
  shell::PhysicalSize size;
  bool operator==(const SetInnerSize&) const = default;
};
struct Maximize {
  bool operator==(const Maximize&) const = default;
};
struct SetFullscreen {
  bool fullscreen = false;
  bool operator==(const SetFullscreen&) const = default;
};
struct ShowAndFocus {
  bool operator==(const ShowAndFocus&) const = default;
};
}  // namespace restore_step

using RestoreStep =
    std::variant<restore_step::SetDecorated, restore_step::Place, restore_step::SetInnerSize,
                 restore_step::Maximize, restore_step::SetFullscreen, restore_step::ShowAndFocus>;

// What restoring a record that remembers something does, in order. A maximised window goes
// back to where it stood before it was maximised, with its remembered size, and is maximised
// from there, so that un-maximising it later leaves it where the user had it.
std::vector<RestoreStep> plan_restore(const WindowRecord& record, StateAspects aspects);

// Where the plan leaves the window once the desktop has carried it out.
RestoreTarget restore_target(const std::vector<RestoreStep>& plan);

// Whether any corner of the rectangle lies on one of the monitors (left and top edges
// inclusive, right and bottom exclusive). Corners are computed without wrapping: a corner
// beyond the 32-bit range lies on no monitor, rather than wrapping round onto one.
bool rectangle_on_monitors(shell::PhysicalPosition origin, shell::PhysicalSize size,
                           const std::vector<shell::Monitor>& monitors);

// Carries out the steps in order until one fails, and answers that step's error. The closing
// ShowAndFocus still runs after a failure: a window created hidden must not stay hidden
// because its geometry could not be restored. Placing a window that the desktop does not let
// programs place is no failure: the desktop places it.
shell::Result<void> apply_restore_plan(shell::Window& window, const std::vector<RestoreStep>& plan);

// The live window as a record; "prev_x" and "prev_y" stay 0, and so do "x" and "y" where the
// desktop keeps a window's position to itself.
shell::Result<WindowRecord> read_window_record(const shell::Window& window);

// Brings the record up to date from the live window for the enabled aspects. Size and
// position are left alone while the window is maximised, minimised or full screen (the user's
// or a page's), so the record keeps the window's normal geometry; the position also where the
// desktop keeps it to itself, so the last one known stays. "fullscreen" is the user's full
// screen only. A failed query answers its error and leaves the record unchanged.
shell::Result<void> update_record_from_window(WindowRecord& record, const shell::Window& window,
                                              StateAspects aspects);

// Raised while a window's state is being restored. A notification that the shell delivers from
// inside a window setter of the restore, which is the restore's own doing, sees it raised and is
// skipped.
struct RestoreGuard {
  bool restoring = false;
};

// Restores the window from its record under its label, or, when nothing is remembered,
// records the live window and shows it (with the visibility aspect). Afterwards the table
// always holds a record under the label, and a restore carried out in full leaves the window
// settling towards its target. Answers the first error met; the window then keeps whatever
// state it has.
shell::Result<void> restore_window(WindowRecordTable& table, RestoreGuard& guard,
                                   shell::Window& window, StateAspects aspects);

// Keeps the window's record current: moves and resizes as record_notification says, except
// those of a restore (during it, and afterwards while the window settles), and the whole record
// from the live window when closing is requested. Errors are dropped.
void track_window_event(WindowRecordTable& table, RestoreGuard& guard, shell::Window& window,
                        const shell::WindowEvent& event, StateAspects aspects);

}  // namespace orvane
