// The command table: every command declared once with its name, mode, the argument keys and
// kinds it binds in order, and its body (shell/commands/). The table is built once, on first
// use, and read-only afterwards; safe to read from any thread.
//
// The dispatching thread (the window's event loop) only binds and answers: a synchronous
// command whose work reads files, waits for a lock or grows with its input keeps its mode (it
// binds at once and answers argument errors before the dispatcher returns) but runs its body
// on the blocking pool. Only bodies that are O(1) on in-memory state run where they were
// dispatched. Commands whose work grows with their arguments declare its cost: light calls
// never wait behind heavy ones, and heavy ones run a few at a time within the answer budget.
#pragma once

#include <string_view>
#include <vector>

#include "common/runtime.h"
#include "shell/args.h"
#include "shell/command.h"

namespace qm {

enum class Mode { Sync, Async };

// Where a synchronous command's body runs (asynchronous bodies always run off the dispatching
// thread).
enum class Lane {
    Here,     // on the dispatching thread: O(1) on in-memory state, no file, no contended lock
    Pool,     // on the blocking pool, side by side with other calls
    Ordered,  // on the blocking pool, one at a time in the order the calls came
};

// A body that computes its answer; an asynchronous command runs it on the blocking pool.
using PlainBody = Reply (*)(CommandContext&, const BoundArgs&);
// What a request will hold while it builds its answer, from its bound arguments: O(1), no file,
// no long lock. Requests of commands without one are light.
using CostFn = WorkCost (*)(const BoundArgs&);
// The same for work whose cost depends on what the program already holds (the marker caches)
// and on the sizes of the files it will read: stat calls at most, no read, no long lock.
// Asynchronous commands only (it runs on a worker thread, never on the dispatching thread).
using StateCostFn = WorkCost (*)(CommandContext&, const BoundArgs&);
// A body that answers through the responder when it is done (timers, several stages).
using TaskBody = void (*)(CommandContext&, BoundArgs, Responder);

struct CommandDef {
    std::string_view name;
    Mode mode;
    std::vector<ArgSpec> args;
    PlainBody plain = nullptr;  // neither body: the command binds, then answers "NAME is not available yet"
    TaskBody task = nullptr;
    Lane lane = Lane::Here;
    // Commands whose work and answer grow with their arguments: before the body runs, a request
    // that can never be answered (or held) is refused with the cost's text, and a heavy one
    // waits for its place in the runtime's heavy lane (plain bodies only).
    CostFn cost = nullptr;
    StateCostFn state_cost = nullptr;  // used instead of `cost` when set
};

const std::vector<CommandDef>& command_table();
const CommandDef* find_command(std::string_view name);

// The heavy lane's ticket of a bound request: its cost, its client (whose turn it takes), and
// its request id's cancel, which drops it unstarted when its client cancelled it or left (a
// command that takes `reqId` then answers its own cancelled answer without work, any other that
// it was cancelled); a request refused for want of answer room answers why.
HeavyTicket heavy_ticket(const CommandDef& def, const BoundArgs& args, const WorkCost& cost,
                         const Responder& respond);

}  // namespace qm
