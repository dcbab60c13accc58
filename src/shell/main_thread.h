#pragma once

// The program's thread rule: everything in src/menu and src/window runs on the main thread, from
// the event loop, so their state needs no lock. Nothing of theirs runs anywhere else: the one
// piece of work that waits on the network, the reachability check, answers on the main thread too.

namespace orvane::shell {

// In a debug build, stops the program with a message when called on any thread but the main one
// (the first thread that calls it; the event loop's owner calls it before the loop starts).
// Release builds check nothing.
void assert_main_thread() noexcept;

}  // namespace orvane::shell
