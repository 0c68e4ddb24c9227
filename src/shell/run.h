// The program's entry: builds the managed state, the dispatcher and the application context,
// then runs the event loop until the program is asked to end. Never returns.
// Called once, on the main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/dispatcher.h"

namespace qm {

[[noreturn]] void run();

// Reads --serve, --port=N and --level-dat=PATH; other arguments are ignored.
Result<LaunchOptions> parse_launch_options(const std::vector<std::string>& args);

// The process's arguments without the program name.
std::vector<std::string> process_arguments();

}  // namespace qm
