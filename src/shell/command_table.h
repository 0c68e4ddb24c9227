// The command table: every command declared once with its name, mode, the argument keys and
// kinds it binds in order, and its body (shell/commands/). The table is built once, on first
// use, and read-only afterwards; safe to read from any thread.
#pragma once

#include <string_view>
#include <vector>

#include "shell/args.h"
#include "shell/dispatcher.h"

namespace qm {

enum class Mode { Sync, Async };

// A body that computes its answer; an asynchronous command runs it on the blocking pool.
using PlainBody = Reply (*)(CommandContext&, const BoundArgs&);
// A body that answers through the responder when it is done (timers, several stages).
using TaskBody = void (*)(CommandContext&, BoundArgs, Responder);

struct CommandDef {
    std::string_view name;
    Mode mode;
    std::vector<ArgSpec> args;
    PlainBody plain = nullptr;  // neither body: the command binds, then answers "NAME is not available yet"
    TaskBody task = nullptr;
};

const std::vector<CommandDef>& command_table();
const CommandDef* find_command(std::string_view name);

}  // namespace qm
