// Ending the program on SIGTERM, SIGINT and SIGHUP within a bounded time, whatever is pending:
// renders, timers of torn-tile retries, requests, exports, or a command that holds the event loop.
// A stop signal first removes the temporary files still on their way to their place (a TIFF
// export's may be hundreds of MB) and the program's working folders (the open Bedrock world's
// shadow; common/temp_file_registry.h), then runs the stop request
// (which asks the event loop and the server to end, so the program leaves the normal way), and
// when the process still runs after the grace period it removes the temporary files begun
// meanwhile and ends there, with exit code 0, without awaiting its work; a second signal ends
// it at once, also without its temporary files, and so does a normal exit. Nothing the program
// writes is left half-done by this: its files are replaced atomically and it never writes into
// a world.
// SIGXFSZ is caught and does nothing, so a write past the process's file-size limit fails with
// "File too large" and the writer reports it instead of the signal ending the program.
// Thread-safety: install once from the main thread before other threads start; the stop
// request may be replaced from any thread. The request runs on a thread of its own.
#pragma once

#include <chrono>
#include <functional>

namespace qm {

inline constexpr std::chrono::milliseconds kStopGrace{1000};

// Installs the handlers of SIGTERM, SIGINT, SIGHUP and SIGXFSZ (children started later get the
// default ones), the thread that serves them and the removal of temporary files at exit. Later
// calls do nothing.
void install_stop_signals(std::chrono::milliseconds grace = kStopGrace);

// What a stop signal asks first; with none set the process ends when the grace period is over.
void set_stop_request(std::function<void()> request);

}  // namespace qm
