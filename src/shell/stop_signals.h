// Ending the program on SIGTERM and SIGINT within a bounded time, whatever is pending: renders,
// timers of torn-tile retries, requests, or a command that holds the event loop.
// A stop signal first runs the stop request (which asks the event loop and the server to end,
// so the program leaves the normal way), and when the process still runs after the grace
// period it ends there, with exit code 0, without awaiting its work; a second signal ends it
// at once. Nothing the program writes is left half-done by this: its files are replaced
// atomically and it never writes into a world.
// Thread-safety: install once from the main thread before other threads start; the stop
// request may be replaced from any thread. The request runs on a thread of its own.
#pragma once

#include <chrono>
#include <functional>

namespace qm {

inline constexpr std::chrono::milliseconds kStopGrace{1000};

// Installs the handlers of SIGTERM and SIGINT (children started later get the default ones)
// and the thread that serves them. Later calls do nothing.
void install_stop_signals(std::chrono::milliseconds grace = kStopGrace);

// What a stop signal asks first; with none set the process ends when the grace period is over.
void set_stop_request(std::function<void()> request);

}  // namespace qm
