#pragma once

#include <optional>

#include "shell/window.h"

namespace orvane {

struct StateAspects;
struct WindowRecord;

// How a window is shown, as far as its remembered geometry goes. Only a normal window's
// position and size are the user's own; the others are the desktop's.
enum class WindowMode { normal, maximized, fullscreen, minimized };

// The mode as the window reports it: minimised before full screen (the user's or a page's)
// before maximised. A query that fails counts as no.
WindowMode window_mode(const shell::Window& window);

// Where a restore leaves a window once the desktop has carried out every request: the mode it
// asked for, and the position and size it gave a normal window (absent when it gave none).
struct RestoreTarget {
  WindowMode mode = WindowMode::normal;
  std::optional<shell::PhysicalPosition> position;
  std::optional<shell::PhysicalSize> size;
  bool operator==(const RestoreTarget&) const = default;
};

// A restore whose effects may still be arriving. The desktop answers a restore with move and
// resize notifications long after the restore has returned, in an order that varies from run
// to run: a window restored maximised may first report the corner of the maximised frame,
// then the place it was put before maximising, or only one of the two. None of them is the
// user's doing, and recording one would replace the remembered place with one the user never
// chose. So notifications are held to be the restore's until the window has got where the
// restore sent it and then leaves that state (maximised or full screen), or has reported the
// position and size it was given (normal).
struct SettlingRestore {
  RestoreTarget target;
  bool reached = false;        // the window has been seen in the target's mode
  bool position_seen = false;  // a normal window has reported the target's position
  bool size_seen = false;      // ... and its size
};

struct SettlingVerdict {
  bool restores = false;  // the notification is the restore's own and is not recorded
  bool settled = false;   // the restore is over: later notifications are the user's
  bool operator==(const SettlingVerdict&) const = default;
};

// Judges one move or resize notification of a window that is settling, seen in `live` mode,
// and notes what it shows in `settling`.
SettlingVerdict judge_notification(SettlingRestore& settling, WindowMode live,
                                   const shell::WindowEvent& event);

// Records a move or resize that is the user's, for the enabled aspects. Moves are kept for a
// normal or maximised window (a move into the maximised state shifts the place before it into
// "prev_x" and "prev_y", further moves while maximised do not, and the record follows the
// window's maximised state); a move to where the record already has the window is no move, so a
// repeated report cannot push the place before maximising out of the record. Sizes are kept
// for a normal window only. Nothing is recorded while the window is minimised or full screen.
void record_notification(WindowRecord& record, WindowMode live, const shell::WindowEvent& event,
                         StateAspects aspects);

}  // namespace orvane
