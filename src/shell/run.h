// The program's entry: builds the managed state, the dispatcher and the application context,
// then runs the event loop (the desktop window's, or the loopback server's with --serve) until
// the program is asked to end. Never returns. Called once, on the main thread.
//
// It belongs to the window target (it opens the window), which only the program and the window
// tests link; everything else sees the command line through shell/command_line.h.
#pragma once

namespace qm {

[[noreturn]] void run();

}  // namespace qm
