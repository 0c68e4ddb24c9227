// The program's command line: the launch options it reads, what --version and --help print, and
// the process's own arguments. Pure functions; safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "shell/dispatcher.h"

namespace qm {

// Reads --serve, --port=N and --level-dat=PATH; any other argument, and --version or --help
// beside other arguments, is an error whose text points to --help.
Result<LaunchOptions> parse_launch_options(const std::vector<std::string>& args);

// What a lone --version or --help asks to be printed instead of a run, or nothing (also when
// other arguments come with it: parse_launch_options refuses those).
std::optional<std::string> command_line_answer(const std::vector<std::string>& args);

// The process's arguments without the program name.
std::vector<std::string> process_arguments();

}  // namespace qm
